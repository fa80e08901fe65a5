#pragma once
// The smiley picker: a borderless pop-up grid of the active pack's pictures, 7 to a row. A
// click (or Tab to a picture and Enter) inserts the smiley into the chat's input box as a
// picture named with its code; the picker then hides. Losing activation hides it too. The grid
// is built again after every pack load.

#include "platform/richtext/uRichView.h"

#include <QPointer>
#include <QWidget>

class TfrmSmile : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSmile(QWidget* parent = nullptr);
    ~TfrmSmile() override;

    TRichView* rchSmile;

    // Rows of the grid for n pictures: n / 7 + 0.5 rounded to the nearest integer, halves to
    // the even one (7 pictures: 2 rows, 14: 2, 21: 4).
    static int GridRows(int pictures);
    void BuildGrid();
    // The box picked smileys go into (none: picking only hides).
    void SetTarget(TRichEdit* input) { target_ = input; }
    TRichEdit* Target() const { return target_; }
    // Top-left corner at the point; the height follows the grid (at most 230).
    void ShowAt(const QPoint& globalPos);
    // Picks the smiley at this index of the smiley list.
    void Pick(int smiley);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TRVStyle style_;
    QPointer<TRichEdit> target_;
    int packListener_;
};

// The program's one picker (created on first use; null before).
TfrmSmile* SmileyPicker();
// Creates the picker when there is none, remembers the input box, and shows it at the mouse
// position. The smiley button of a chat window calls it.
void ShowSmileyPicker(TRichEdit* input);
// Destroys the picker (at shutdown).
void ReleaseSmileyPicker();
