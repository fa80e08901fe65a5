#pragma once
// TAlphaForm: a borderless, translucent (per-pixel alpha) window that is never activated and
// shows a picture composed once: a background sized to a rich-text document, the document's
// text and whatever a subclass draws over it. The owner decides the background and where the
// text goes through callbacks; moving the window later never re-renders it.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <memory>

class TRVDocument;
class TRVStyle;

class TAlphaForm : public QWidget {
    Q_OBJECT
public:
    // How the window stands among the others.
    enum TLevel {
        // A normal window: below a full-screen program that has the focus.
        Normal,
        // Above ordinary windows; a window manager still keeps a focused full-screen window
        // above it.
        TopMost,
        // Above everything, full-screen programs included: on X11 the window bypasses the
        // window manager (which would keep a focused full-screen window above any "above"
        // window), so the X server keeps it on top.
        OverFullScreen,
    };
    // The style sheet is not owned and must outlive the window.
    explicit TAlphaForm(TRVStyle* style, TLevel level = TopMost);
    ~TAlphaForm() override;

    // The text to show; null once the window is built (the document is released then).
    TRVDocument* Document() const { return document_.get(); }
    // Pixels available to the text.
    int ContentWidth = 0;

    // The background for a text of this height (a 32-bit picture with alpha).
    std::function<QImage(int textHeight)> OnBackgroundWanted;
    // Where the text's top left goes on a composed picture of this size.
    std::function<QPoint(const QSize& composed, int textHeight)> OnTextPositionWanted;
    // After the window is built and sized, before it becomes visible: the owner places it and
    // answers whether it is to be shown now (false: the owner shows it later itself).
    std::function<bool(TAlphaForm*)> OnShown;
    std::function<void(TAlphaForm*)> OnLeftClick;
    std::function<void(TAlphaForm*)> OnRightClick;

    // Builds the window on the first call, then shows it without activating it (unless the
    // owner's OnShown says not yet).
    void ShowCard();
    // Composes the picture and sizes the window, once.
    void BuildCard();
    bool Built() const { return built_; }
    // The composed picture (straight alpha); null before the window is built.
    const QImage& Composed() const { return composed_; }
    int TextHeight() const { return textHeight_; }
    // Where the text's top left lies on the composed picture.
    QPoint TextPosition() const { return textPosition_; }

    // Set before building: the text's picture is kept, so that the window can be composed
    // again (Recompose) when what the owner's callbacks answer has changed.
    bool KeepsText = false;
    // Composes the picture again from the kept text and sizes the window to it; nothing
    // before building or without KeepsText.
    void Recompose();
    // Whether the window takes the keyboard focus: a card never does, unless a control in it
    // asks for typing for a while.
    void SetAcceptsFocus(bool accepts);

protected:
    // Draws over the background before the text (a card's picture).
    virtual void DrawExtras(QPainter&) {}
    // After every composition, the window sized to it: child controls are placed.
    virtual void PlaceControls() {}
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Background, extras and the text (from the document or the kept picture of it).
    void Compose();

    std::unique_ptr<TRVDocument> document_;
    QImage textPicture_; // premultiplied, transparent around the glyphs; only with KeepsText
    QImage composed_;
    QPixmap pixmap_; // what paintEvent copies onto the window
    QPoint textPosition_;
    int textHeight_ = 0;
    bool announced_ = false; // the alert of the first show was sent
    bool built_ = false;
};
