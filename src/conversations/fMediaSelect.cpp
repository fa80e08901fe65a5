/*
 * Shows a small modal chooser and turns the chosen row into a title and a link. Choosing a row
 * runs Act, which opens that row's picker while the chooser is still up, fills Result and closes
 * with accept or reject. A typed key takes the other way out: the event filter keeps a copy of it
 * and rejects, and ChooseMention then replays the kept keys into the widget where typing goes on.
 */
#include "conversations/fMediaSelect.h"

#include "conversations/fUserPopup.h"
#include "conversations/uPickerList.h"
#include "core/uEndpoints.h"
#include "core/uUserCore.h"

#include <QApplication>
#include <QPointer>

namespace {
constexpr int RowHeight = 20;
} // namespace

QString ContactLink(qint32 uid) {
    return Endpoints().site + QStringLiteral("/id%1").arg(uid);
}

TfrmMediaSelect::TfrmMediaSelect(TMediaRequests* requests, QWidget* parent) : TPickerForm(parent) {
    setObjectName(QStringLiteral("frmMediaSelect"));
    setAccessibleName(QStringLiteral("Вставить"));
    list_ = new TPickerList({QStringLiteral("Вставить")}, false, RowHeight, 0, QRect(), this);
    list_->edtFilter->hide();
    list_->vList->setAccessibleName(QStringLiteral("Вставить"));
    list_->vList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& row : {QStringLiteral("Пользователь"), QStringLiteral("Видеозапись"),
                               QStringLiteral("Аудиозапись"), QStringLiteral("Фотография")})
        list_->AddRow({row});
    list_->OnChoose = [this](int row) { Act(row); };
    // The pointer is captured as it is and used only when a row is chosen, so requests must
    // outlive the chooser.
    MediaPicker = [requests](int kind, const QPoint& topLeft) { return PickMedia(kind, topLeft, requests); };
    ContactPicker = [](const QPoint& topLeft) -> TUser* {
        TfrmUserPopup picker;
        picker.PlaceAt(topLeft);
        return picker.exec() == QDialog::Accepted ? picker.ChosenUser() : nullptr;
    };
    // Four rows of 20 pixels take 80 of these 82. The scroll bar is off, so another row needs a
    // greater height here.
    SetContent(list_, QSize(120, 82));
    list_->SelectFirstRow();
    list_->vList->installEventFilter(this);
}

bool TfrmMediaSelect::IsTyping(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Backspace needs its own test because its text is a control character, which isPrint below
    // refuses. Enter and Escape fail there for the same reason and stay with the list; Shift is
    // not in the mask above, so capitals count as typing.
    if (key.key() == Qt::Key_Backspace)
        return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TfrmMediaSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->vList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys that come before the chooser has quite gone are kept as well, in order.
        if (IsTyping(*key) || !typedKeys_.empty()) {
            // Qt's event is gone once this handler returns, so a copy is kept for the replay.
            typedKeys_.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, key->key(), key->modifiers(),
                                                             key->text(), key->isAutoRepeat(),
                                                             ushort(key->count())));
            Result.reset();
            reject();
            return true;
        }
    }
    return TPickerForm::eventFilter(watched, event);
}

void TfrmMediaSelect::Act(int row) {
    // A chooser 120 pixels wide at x = 300 opens its picker at x = 425, with the same top edge.
    // Rows 1 to 3 become media kinds 0 to 2.
    const QPoint at = pos() + QPoint(width() + 5, 0);
    Result.reset();
    if (row == 0) {
        if (TUser* contact = ContactPicker ? ContactPicker(at) : nullptr)
            Result = TMediaLink{contact->FullName, ContactLink(contact->ID())};
    } else if (row >= 1 && row <= 3) {
        // The record is freed here: only its title and link go on.
        if (std::unique_ptr<TMediaFile> record = MediaPicker ? MediaPicker(row - 1, at) : nullptr)
            Result = TMediaLink{record->Title(), record->Link()};
    } else {
        return;
    }
    if (Result)
        accept();
    else
        reject();
}

void TfrmMediaSelect::showEvent(QShowEvent* event) {
    TPickerForm::showEvent(event);
    list_->vList->setFocus();
    list_->SelectFirstRow();
}

std::optional<TMediaLink> ChooseMention(const QPoint& topLeft, TMediaRequests* requests,
                                        QWidget* typingTarget) {
    // exec runs an event loop in which the target may be destroyed, and so may handling a replayed
    // key; the guarded pointer turns null then, and the replay stops.
    QPointer<QWidget> target(typingTarget);
    TfrmMediaSelect chooser(requests);
    chooser.PlaceAt(topLeft);
    if (chooser.exec() == QDialog::Accepted)
        return chooser.Result;
    // The chooser is gone; what was typed into it goes where the typing goes on, and so does
    // the keyboard.
    if (target && !chooser.TypedKeys().empty()) {
        target->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
    for (const std::unique_ptr<QKeyEvent>& typed : chooser.TypedKeys()) {
        if (!target)
            break;
        QKeyEvent press(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text(),
                        typed->isAutoRepeat(), ushort(typed->count()));
        // sendEvent delivers before it returns, so events on the stack are enough and the keys
        // arrive in the order typed.
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, typed->key(), typed->modifiers(), typed->text());
        QApplication::sendEvent(target, &release);
    }
    return std::nullopt;
}
