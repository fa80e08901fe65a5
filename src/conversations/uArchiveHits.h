#pragma once
// The result list of the history search: a list model over the archive's hits and the row
// delegate that paints a hit as the user sees it: the contact's userpic and name, the time in
// the history window's format with the in/out icon, and up to two lines of the message text
// with the matched words in bold on a highlight. The text is painted as plain text (a text
// layout with format ranges), never read as markup.

#include "archive/uMessageArchive.h"

#include <QAbstractListModel>
#include <QImage>
#include <QStyledItemDelegate>

#include <functional>

// The part of a message a row shows: its lines joined into one, starting a little before the
// first matched word when that lies far into the text ("…" then stands for what was cut), and
// the marks moved along. Marks outside the text are dropped, overlapping ones merged.
struct THitSnippet {
    QString Text;
    QList<std::pair<int, int>> Marks;
};
THitSnippet MakeHitSnippet(const QString& text, const QList<std::pair<int, int>>& marks, int lead = 30);

class TArchiveHitsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TArchiveHitsModel(QObject* parent = nullptr);

    // The contact's name and picture for a row (set by the window; defaults: the all-contacts
    // list, the contact's userpic or the default one).
    std::function<QString(qint32 contactId)> ContactName;
    std::function<QImage(qint32 contactId)> ContactPicture;

    void SetHits(QList<TArchiveHit> hits);
    const QList<TArchiveHit>& Hits() const { return hits_; }
    const TArchiveHit& Hit(int row) const { return hits_.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display: what a screen reader reads, "name, time: text".
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString NameOf(qint32 contactId) const;
    QImage PictureOf(qint32 contactId) const;
    // The time of a hit as the history window writes it.
    static QString TimeText(const TArchivedMessage& message);

private:
    QList<TArchiveHit> hits_;
};

class TArchiveHitDelegate : public QStyledItemDelegate {
public:
    static constexpr int RowHeight = 50;
    static constexpr int PictureSize = 32;
    // The background of the matched words.
    static QColor MarkColor() { return QColor(255, 232, 130); }

    TArchiveHitDelegate(TArchiveHitsModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TArchiveHitsModel* model_;
};
