/*
 * Turns archive hits into painted rows. The model holds the hits and resolves contact names and
 * pictures; the delegate asks it for these while painting, and has MakeHitSnippet cut the message
 * text and move the match marks along with it. The snippet is computed anew on each paint and
 * nothing of it is stored, so replacing the hits through SetHits is enough to change what the rows
 * show.
 */
#include "conversations/uArchiveHits.h"

#include "conversations/fHistory.h"
#include "conversations/uRichViewUtils.h"
#include "core/uObjectID.h"
#include "core/uUserCore.h"
#include "images/uFonts.h"
#include "images/uUserpic.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {
bool IsLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

const QColor NameColor(4, 142, 193);
const QColor TimeColor(150, 150, 150);
const QColor TextColor(51, 51, 51);
} // namespace

THitSnippet MakeHitSnippet(const QString& text, const QList<std::pair<int, int>>& marks, int lead) {
    // Line breaks become spaces one for one, so the marks keep their places.
    QString joined = text;
    for (QChar& c : joined)
        if (IsLineBreak(c))
            c = u' ';

    QList<std::pair<int, int>> valid;
    // The sum is taken in 64 bits, so a huge start or length cannot overflow int and slip past the
    // bounds check.
    for (const auto& [start, length] : marks)
        if (start >= 0 && length > 0 && qint64(start) + length <= joined.size())
            valid.append({start, length});
    // Sorted by start, each mark needs comparing only with the last merged one.
    std::sort(valid.begin(), valid.end());
    QList<std::pair<int, int>> merged;
    for (const auto& [start, length] : valid) {
        if (!merged.isEmpty() && start <= merged.last().first + merged.last().second) {
            auto& last = merged.last();
            // Marks that merely touch are joined too: (0, 5) and (5, 3) become (0, 8). The maximum
            // keeps a longer earlier mark whole: (2, 10) followed by (4, 3) stays (2, 10).
            last.second = std::max(last.first + last.second, start + length) - last.first;
        } else {
            merged.append({start, length});
        }
    }

    // Where the row's text starts: past leading blanks, and a little before the first match
    // when that lies far in (at a word's start when there is one).
    const int first = merged.isEmpty() ? int(joined.size()) : merged.first().first;
    int cut = 0;
    bool shortened = false;
    if (first > lead) {
        // With lead 30 and the first match at 100, the cut starts at 70; if the next space is at
        // 74, it moves to 75, the start of a word. With no space before the match it stays at 70,
        // inside a word.
        cut = first - lead;
        const qsizetype space = joined.indexOf(u' ', cut);
        if (space >= 0 && space < first)
            cut = int(space) + 1;
        shortened = true;
    }
    // Stops at the first match, so a mark that itself begins with a blank keeps its place.
    while (cut < first && joined.at(cut) == u' ')
        ++cut;

    THitSnippet snippet;
    const QString prefix = shortened ? QStringLiteral("…") : QString();
    snippet.Text = prefix + joined.mid(cut);
    // The added "…" pushes the marks right by one, the cut pulls them left. With a cut of 75 the
    // shift is -74, and a mark at 100 lands at 26. No mark starts before the cut, so no start
    // becomes negative.
    const int shift = int(prefix.size()) - cut;
    for (const auto& [start, length] : merged)
        snippet.Marks.append({start + shift, length});
    return snippet;
}

// --- model

TArchiveHitsModel::TArchiveHitsModel(QObject* parent) : QAbstractListModel(parent) {}

void TArchiveHitsModel::SetHits(QList<TArchiveHit> hits) {
    // The reset makes attached views drop their indexes and read the rows again, so hits_ must
    // change only between the two calls.
    beginResetModel();
    hits_ = std::move(hits);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int TArchiveHitsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(hits_.size()); }

QVariant TArchiveHitsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= hits_.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    const TArchivedMessage& m = hits_.at(index.row()).Message;
    if (role == Qt::ToolTipRole)
        return m.Text;
    // Runs of blanks and line breaks collapse to single spaces, giving one spoken line; the
    // tooltip above keeps the text as it was written.
    QString text = m.Text.simplified();
    return NameOf(m.ContactID) + QStringLiteral(", ") + TimeText(m) + QStringLiteral(": ") + text;
}

QString TArchiveHitsModel::NameOf(qint32 contactId) const {
    // A callback, when set, decides alone: its result is returned as it is, with no fallback to
    // the contact list.
    if (ContactName)
        return ContactName(contactId);
    const TUser* contact = FindUser(AllUsers(), contactId);
    // A contact that is not in the list or has an empty name is shown by number, such as "id123".
    return contact && !contact->FullName.isEmpty() ? contact->FullName : QStringLiteral("id%1").arg(contactId);
}

QImage TArchiveHitsModel::PictureOf(qint32 contactId) const {
    if (ContactPicture)
        return ContactPicture(contactId);
    const TUserpic* userpic = UserpicOf(FindUser(AllUsers(), contactId));
    return userpic ? userpic->GetPicture() : DefaultUserpic();
}

QString TArchiveHitsModel::TimeText(const TArchivedMessage& message) {
    return MessageTimeText(LocalTimeOf(message.Time));
}

// --- delegate

TArchiveHitDelegate::TArchiveHitDelegate(TArchiveHitsModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize TArchiveHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), RowHeight};
}

void TArchiveHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_->rowCount())
        return;
    const TArchiveHit& hit = model_->Hit(index.row());
    const TArchivedMessage& m = hit.Message;
    const QRect r = option.rect;
    // Paired with restore() at the end, so the clip, fonts and pens set here do not leak into the
    // rows painted after this one.
    painter->save();
    painter->setClipRect(r);

    const QRect picture(r.left() + 6, r.top() + (r.height() - PictureSize) / 2, PictureSize, PictureSize);
    const QImage userpic = model_->PictureOf(m.ContactID);
    if (!userpic.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(picture, userpic);
    }
    const int left = picture.right() + 9;
    // Clamped to 0, because a very narrow row would give a negative width.
    const int width = std::max(0, r.right() - 6 - left);

    // First line: the name on the left, the in/out icon and the time on the right.
    const QFont font = WindowFont();
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(font);
    const QRect head(left, r.top() + 4, width, metrics.height() + 2);
    const QString time = TArchiveHitsModel::TimeText(m);
    const int timeWidth = metrics.horizontalAdvance(time);
    painter->setFont(font);
    painter->setPen(TimeColor);
    painter->drawText(head, Qt::AlignRight | Qt::AlignVCenter, time);
    // The head is laid out from the right: time, 4 pixels, icon, 6 pixels, and the name gets what
    // is left. If the head spans 46 to 292 and the time is 40 wide, the icon starts at 232 and the
    // name has 180 pixels before it is elided.
    const QRect icon(head.right() - timeWidth - 4 - 16, head.top() + (head.height() - 16) / 2, 16, 16);
    painter->drawImage(icon, TfrmHistory::StatusIcon(m.Outbox ? TfrmHistory::IconOutgoing : TfrmHistory::IconIncoming));
    const int nameWidth = std::max(0, icon.left() - 6 - left);
    painter->setFont(bold);
    painter->setPen(NameColor);
    painter->drawText(QRect(left, head.top(), nameWidth, head.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(model_->NameOf(m.ContactID), Qt::ElideRight, nameWidth));

    // Then up to two lines of the text, the matched words marked; "…" when there is more.
    const THitSnippet snippet = MakeHitSnippet(m.Text, hit.Marks);
    QTextLayout layout(snippet.Text, font);
    QList<QTextLayout::FormatRange> ranges;
    for (const auto& [start, length] : snippet.Marks) {
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        mark.setBackground(MarkColor());
        ranges.append({start, length, mark});
    }
    layout.setFormats(ranges);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    const QString ellipsis = QStringLiteral("…");
    const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);
    layout.beginLayout();
    qreal y = 0;
    QTextLine last;
    // At most two lines are created; text beyond them gets no line and so is not drawn.
    // createLine() returns an invalid line once the text has run out.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The second line is made narrower by the width of "…", so the ellipsis drawn after it
        // still fits in the row.
        line.setLineWidth(n == 1 ? std::max(0, width - ellipsisWidth) : width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        last = line;
    }
    layout.endLayout();
    const QPointF origin(left, head.bottom() + 2);
    painter->setPen(TextColor);
    layout.draw(painter, origin);
    // Only blanks left over after the last line do not count as more text. For an empty snippet,
    // last stays invalid and nothing is appended.
    if (last.isValid() && snippet.Text.mid(last.textStart() + last.textLength()).trimmed().size() > 0) {
        painter->setFont(font);
        // Drawing at a point places the text's baseline there, hence the line's ascent is added to
        // its top.
        painter->drawText(QPointF(origin.x() + last.naturalTextWidth() + 1, origin.y() + last.y() + last.ascent()),
                          ellipsis);
    }
    painter->restore();
}
