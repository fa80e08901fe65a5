#pragma once
// The main window's connection line: an animated progress picture, an error icon shown only
// for errors, and a centred label that ends in "…" at a word boundary when too long.

#include <QWidget>

class QLabel;
class QMovie;

class TLogPanel : public QWidget {
    Q_OBJECT
public:
    explicit TLogPanel(QWidget* parent = nullptr);

    QLabel* imgProgress;
    QLabel* imgError;
    QLabel* lblText;

    // Shows a line; the error icon exactly when it is an error.
    void ShowLine(const QString& text, bool error);
    QString Text() const { return text_; }
    bool IsError() const;
    // The text cut at a word boundary with "…" to fit the width (measured by the metrics).
    static QString ElideAtWord(const QString& text, const QFontMetrics& metrics, int width);

signals:
    void LineShown(const QString& text, bool error);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The progress picture runs only while the panel is shown.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Relayout();
    QString text_;
    QMovie* progress_ = nullptr;
};
