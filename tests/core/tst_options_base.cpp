// Typed options: notification rules, subscriptions, control bindings and XML sections.
#include "core/uOptionsBase.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {
// Runs a control's accessible action ("Toggle", "Press") as a screen reader does.
void AccessibleAction(QWidget* control, const QString& action) {
    // The check macros here return from this helper alone when they fail. The test that called it
    // carries on with the failure already recorded, so its later checks must not rely on the
    // action having run.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    QVERIFY(a && a->actionInterface());
    QVERIFY2(a->actionInterface()->actionNames().contains(action),
             qPrintable(a->actionInterface()->actionNames().join(u',')));
    a->actionInterface()->doAction(action);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data first fills the table of
// rows for the test of the same name. Each test builds its own TOptionsBase and controls on the
// stack, so no option or control state passes between tests or rows. The test object itself often
// serves as the subscription owner, passed as this.
class TestOptionsBase : public QObject {
    Q_OBJECT
private slots:
    void settingEqualValueNotifiesNobody();
    void declarationRunsHandlerOnceWithDefault();
    void oneSubscriptionPerOwner();
    void unsubscribeDuringNotificationIsSafe();
    void checkBoxBindingBothWays();
    void toolButtonShowsStateAndImage();
    void accessibleToggle_data();
    void accessibleToggle();
    void integerControls_data();
    void integerControls();
    void bindingTwiceWithHookKeepsOneHook();
    void everyChangeOfAControlWritesIt_data();
    void everyChangeOfAControlWritesIt();
    void shownValueRaisesNoSignalOfTheControl_data();
    void shownValueRaisesNoSignalOfTheControl();
    void editKeepsTheTextItGave();
    void stringDropDownSelectsTheEntry();
    void saveWritesSectionsInOrder();
    void loadKeepsMissingSection();
    void loadBooleanTexts_data();
    void loadBooleanTexts();
    void loadIsCaseInsensitive();
};

void TestOptionsBase::settingEqualValueNotifiesNobody() {
    TOptionsBase section;
    TOptionsI* o = section.AddInteger(QStringLiteral("N"), 5);
    int calls = 0;
    o->Subscribe(this, [&](const int&) { ++calls; });
    QCOMPARE(calls, 1); // subscribing calls at once
    QLineEdit edit;
    // Bound with false, the edit shows the option but does not write to it, so the text set next
    // stays out of the option. That text is a marker: had SetValue(5) shown the value again, it
    // would have turned into "5".
    o->BindControl(&edit, false);
    edit.setText(QStringLiteral("untouched"));
    o->SetValue(5);
    QCOMPARE(calls, 1);
    QCOMPARE(edit.text(), QStringLiteral("untouched"));
    // 6 differs from the held 5, so this is a real change: the handler count goes from 1 to 2 and
    // the marker text is replaced.
    o->SetValue(6);
    QCOMPARE(calls, 2);
    QCOMPARE(edit.text(), QStringLiteral("6"));
}

void TestOptionsBase::declarationRunsHandlerOnceWithDefault() {
    TOptionsBase section;
    QList<bool> seen;
    TOptionsB* plain = section.AddBoolean(QStringLiteral("Plain"), false);
    QCOMPARE(plain->Value(), false);
    // The handler given with the declaration is called at once with the default, so seen holds
    // false before any SetValue. Whatever a handler captures must therefore be ready before the
    // option is declared.
    TOptionsB* withHandler = section.AddBoolean(QStringLiteral("H"), false, [&](const bool& v) { seen << v; });
    QCOMPARE(seen, QList<bool>{false});
    withHandler->SetValue(true);
    QCOMPARE(seen, (QList<bool>{false, true}));
    // The section is the owner of a declaration's subscription.
    QVERIFY(withHandler->IsSubscribed(&section));
}

void TestOptionsBase::oneSubscriptionPerOwner() {
    TOptionsBase section;
    TOptionsS* o = section.AddString(QStringLiteral("S"), QStringLiteral("a"));
    int first = 0, second = 0;
    o->Subscribe(this, [&](const QString&) { ++first; });
    o->Subscribe(this, [&](const QString&) { ++second; });
    QCOMPARE(first, 1);
    QCOMPARE(second, 0); // the second subscribe by the same owner is ignored, not even called
    QCOMPARE(o->SubscriberCount(), 1);
    o->SetValue(QStringLiteral("b"));
    QCOMPARE(first, 2);
    QCOMPARE(second, 0);
    // Unsubscribing by owner removes the one handler kept for it, so the change to "c" leaves
    // first at 2.
    o->Unsubscribe(this);
    o->SetValue(QStringLiteral("c"));
    QCOMPARE(first, 2);
}

void TestOptionsBase::unsubscribeDuringNotificationIsSafe() {
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), false);
    int a = 0, b = 0;
    // Only the addresses of these two matter, as two distinct owner keys. Their values are not
    // read, so they stay uninitialised.
    int ownerA, ownerB;
    // Subscribing calls the handler straight away with false, and the test on v keeps it from
    // unsubscribing then. It removes itself during the change to true, while the option is still
    // going through its subscribers, which is the case under test.
    o->Subscribe(&ownerA, [&](const bool& v) {
        ++a;
        if (v)
            o->Unsubscribe(&ownerA);
    });
    o->Subscribe(&ownerB, [&](const bool&) { ++b; });
    o->SetValue(true);
    QCOMPARE(o->SubscriberCount(), 1);
    QCOMPARE(a, 2); // once at subscription, once for the change
    QCOMPARE(b, 2); // the next subscriber still hears the change
}

void TestOptionsBase::checkBoxBindingBothWays() {
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), true);
    QCheckBox box(QStringLiteral("Поверх всех окон")), other;
    // mouseClick aims at the centre of the widget, and a check box reacts only over its mark and
    // label. A widget that was never shown has a large default size whose centre would miss them,
    // so it is shrunk to fit first.
    box.adjustSize();
    int clicks = 0;
    connect(&box, &QCheckBox::clicked, this, [&] { ++clicks; });
    o->BindControl(&box, true);
    // The second box is bound without the hook: it displays the option but is not a source of
    // changes. That makes it the witness that a click on the first box reaches the other bound
    // controls.
    o->BindControl(&other, false);
    QVERIFY(box.isChecked());
    QCOMPARE(clicks, 0); // showing the value does not fire the box's own click
    QList<bool> seen;
    // Subscribing after the binding adds the current true to the list, so the click below brings
    // it to true, false.
    o->Subscribe(this, [&](const bool& v) { seen << v; });

    QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(o->Value(), false);
    QCOMPARE(box.isChecked(), false);
    QCOMPARE(other.isChecked(), false); // every bound control is re-shown
    QCOMPARE(seen, (QList<bool>{true, false}));

    o->SetValue(true);
    QVERIFY(box.isChecked());
    QVERIFY(other.isChecked());
}

void TestOptionsBase::toolButtonShowsStateAndImage() {
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), true);
    QToolButton button;
    // The tag has to be in place before BindControl, which shows the value at once. The image
    // index is the tag while the option is false and the tag plus one while it is true: 11 and 12
    // here.
    button.setProperty("tag", 11);
    o->BindControl(&button, true);
    QCOMPARE(button.property("imageIndex").toInt(), 12);
    QCOMPARE(button.isChecked(), false); // released while true
    // Nothing in the test makes the button checkable, yet its checked state must follow the
    // option, so the binding has to see to that itself. The click takes the option from true to
    // false and the button from released to pressed.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(o->Value(), false);
    QCOMPARE(button.property("imageIndex").toInt(), 11);
    QCOMPARE(button.isChecked(), true); // pressed while false
}

void TestOptionsBase::accessibleToggle_data() {
    QTest::addColumn<bool>("toolButton");
    QTest::newRow("check box") << false;
    QTest::newRow("tool button") << true;
}

// A screen reader's "Toggle" toggles the button without a click: the option follows all the
// same, and back.
void TestOptionsBase::accessibleToggle() {
    QFETCH(bool, toolButton);
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), true);
    QCheckBox box(QStringLiteral("Поверх всех окон"));
    QToolButton button;
    button.setToolTip(QStringLiteral("Вкл./Выкл. звуки"));
    // The cast gives both branches of the conditional one type. Without it the compiler finds no
    // common type for a QToolButton pointer and a QCheckBox pointer.
    QAbstractButton* control = toolButton ? static_cast<QAbstractButton*>(&button) : &box;
    o->BindControl(control, true);
    control->show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    QVERIFY(a && a->actionInterface());
    const QString toggle = QAccessibleActionInterface::toggleAction();
    // Qt offers the toggle action for checkable buttons, so in the tool button row this check also
    // depends on what the binding did to the button.
    QVERIFY(a->actionInterface()->actionNames().contains(toggle));
    a->actionInterface()->doAction(toggle);
    QCOMPARE(o->Value(), false);
    // The option goes from true to false in both rows. The check box then ends unchecked and the
    // tool button checked, which is just the value of toolButton. The second toggle reverses both.
    QCOMPARE(control->isChecked(), toolButton); // a tool button is pressed while the option is off
    a->actionInterface()->doAction(toggle);
    QCOMPARE(o->Value(), true);
    QCOMPARE(control->isChecked(), !toolButton);
}

void TestOptionsBase::integerControls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("expected");
    QTest::newRow("edit number") << "edit" << "42" << 42;
    // Text that is not wholly a number gives 0, not the leading 12 and not the previous value.
    // Empty text counts the same way in the next row.
    QTest::newRow("edit with letter") << "edit" << "12a" << 0;
    QTest::newRow("edit empty") << "edit" << "" << 0;
    QTest::newRow("slider") << "slider" << "77" << 77;
    // For a drop-down the integer is the index of the entry, so 2 stands for the third one, "c".
    QTest::newRow("combo") << "combo" << "2" << 2;
}

void TestOptionsBase::integerControls() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(int, expected);
    TOptionsBase section;
    // The start value 1 differs from every expected result in the table, so a row cannot pass when
    // its input fails to reach the option. It is also a valid index for the three-entry list.
    TOptionsI* o = section.AddInteger(QStringLiteral("I"), 1);
    QLineEdit edit;
    QSlider slider;
    // A slider clamps what it is given to its range, so the range is set before binding and covers
    // both the start value 1 and the input 77.
    slider.setRange(0, 255);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    if (kind == QLatin1String("edit")) {
        o->BindControl(&edit, true);
        QCOMPARE(edit.text(), QStringLiteral("1"));
        edit.setText(input); // hooked: the text flows into the option
    } else if (kind == QLatin1String("slider")) {
        o->BindControl(&slider, true);
        QCOMPARE(slider.value(), 1);
        slider.setValue(input.toInt()); // hooked: the move flows into the option
    } else {
        o->BindControl(&combo, true);
        QCOMPARE(combo.currentIndex(), 1);
        combo.setCurrentIndex(input.toInt());
    }
    QCOMPARE(o->Value(), expected);
}

void TestOptionsBase::bindingTwiceWithHookKeepsOneHook() {
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), false);
    QCheckBox box(QStringLiteral("x"));
    box.adjustSize();
    o->BindControl(&box, true);
    // A second hook would make one click invert the option twice, from false to true and back to
    // false, and the click would seem to do nothing.
    o->BindControl(&box, true);
    QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(o->Value(), true); // inverted once, not twice
}

// A bound control writes its option on every change of its state, whatever made it: a click,
// the program, or a screen reader's action that changes the state without any click.
void TestOptionsBase::everyChangeOfAControlWritesIt_data() {
    // The column how names the means of change: set calls the control's setter, click uses the
    // mouse, and toggle, text and value go through the accessibility interfaces. The test body
    // handles just the pairs listed here, so a new pair may need a new branch there.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");
    QTest::newRow("check box, set by the program") << "check"
                                                   << "set";
    QTest::newRow("check box, click") << "check"
                                      << "click";
    QTest::newRow("radio button, accessible toggle") << "radio"
                                                     << "toggle";
    QTest::newRow("radio button, set by the program") << "radio"
                                                      << "set";
    QTest::newRow("tool button, click") << "tool"
                                        << "click";
    QTest::newRow("integer edit, accessible text") << "intEdit"
                                                   << "text";
    QTest::newRow("integer edit, set by the program") << "intEdit"
                                                      << "set";
    QTest::newRow("string edit, accessible text") << "strEdit"
                                                  << "text";
    QTest::newRow("string edit, set by the program") << "strEdit"
                                                     << "set";
    QTest::newRow("slider, accessible value") << "slider"
                                              << "value";
    QTest::newRow("spin box, accessible value") << "spin"
                                                << "value";
    QTest::newRow("spin box, set by the program") << "spin"
                                                  << "set";
    QTest::newRow("drop-down, set by the program") << "combo"
                                                   << "set";
    QTest::newRow("string drop-down, set by the program") << "strCombo"
                                                          << "set";
}

void TestOptionsBase::everyChangeOfAControlWritesIt() {
    QFETCH(QString, control);
    QFETCH(QString, how);
    TOptionsBase section;
    // The start values are chosen for the checks below: true can be turned off, 3 lies past the
    // last index of the three-entry list, and "Vuvazev" is the second entry of the pack list, so
    // choosing the first is a change.
    TOptionsB* flag = section.AddBoolean(QStringLiteral("B"), true);
    TOptionsI* number = section.AddInteger(QStringLiteral("I"), 3);
    TOptionsS* text = section.AddString(QStringLiteral("S"), QStringLiteral("Vuvazev"));
    QCheckBox check(QStringLiteral("Проигрывать звуки"));
    // Radio buttons of one group: checking the other one unchecks the bound one.
    QWidget group;
    // The group owns both buttons, and having the same parent is what makes them exclude each
    // other. No button group object is needed.
    auto* radio = new QRadioButton(QStringLiteral("Вверх"), &group);
    auto* otherRadio = new QRadioButton(QStringLiteral("Вниз"), &group);
    QToolButton tool;
    QLineEdit edit;
    QSlider slider;
    slider.setRange(0, 255);
    QSpinBox spin;
    spin.setRange(0, 100);
    QComboBox combo;
    combo.addItems({QStringLiteral("Слева"), QStringLiteral("По центру"), QStringLiteral("Справа")});
    QComboBox packs;
    packs.addItems({QStringLiteral("Kolobok"), QStringLiteral("Vuvazev")});
    // The element type is spelled out because a braced list of different pointer types cannot be
    // deduced. Fitting the sizes lets a mouse click at the centre land on a control that was never
    // shown.
    for (QWidget* w : std::initializer_list<QWidget*>{&check, radio, otherRadio, &tool})
        w->adjustSize();

    if (control == QLatin1String("radio")) {
        flag->BindControl(radio, true);
        QVERIFY(radio->isChecked());
        // The action goes to whichever button is passed, and inside this block the name check
        // means this lambda, not the check box above.
        auto check = [&](QRadioButton* button) {
            if (how == QLatin1String("toggle"))
                AccessibleAction(button, QAccessibleActionInterface::toggleAction());
            else
                button->setChecked(true);
        };
        // The bound button is not touched here. Qt unchecks it because its neighbour became
        // checked, and that indirect change must still write false to the option.
        check(otherRadio);
        QCOMPARE(flag->Value(), false);
        QVERIFY(!radio->isChecked());
        check(radio);
        QCOMPARE(flag->Value(), true);
        return;
    }
    if (control == QLatin1String("check") || control == QLatin1String("tool")) {
        QAbstractButton* button =
            control == QLatin1String("check") ? static_cast<QAbstractButton*>(&check) : &tool;
        flag->BindControl(button, true);
        // A tool button is pressed while its option is false.
        const bool tooled = button == &tool;
        // With the option true the check box is checked and the tool button is not. For both,
        // setChecked(tooled) below moves to the opposite state, the one that stands for false.
        QCOMPARE(button->isChecked(), !tooled);
        // (A screen reader's "Toggle" on these is the accessibleToggle test.)
        if (how == QLatin1String("click"))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            button->setChecked(tooled);
        QCOMPARE(flag->Value(), false);
        QCOMPARE(button->isChecked(), tooled);
        if (how == QLatin1String("click"))
            QTest::mouseClick(button, Qt::LeftButton);
        // The click rows have clicked twice, so the option is back at true. The set row made one
        // change and stays at false.
        QCOMPARE(flag->Value(), how == QLatin1String("set") ? false : true);
        return;
    }
    if (control == QLatin1String("intEdit") || control == QLatin1String("strEdit")) {
        const bool integer = control == QLatin1String("intEdit");
        if (integer)
            number->BindControl(&edit, true);
        else
            text->BindControl(&edit, true);
        const QString typed = integer ? QStringLiteral("3128") : QStringLiteral("Kolobok");
        if (how == QLatin1String("text")) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&edit);
            // Two interfaces are needed: the editable one replaces text, and the plain one tells
            // how many characters there are to replace.
            QVERIFY(a && a->editableTextInterface() && a->textInterface());
            // The range from 0 to the character count covers the whole shown text. With a shorter
            // range part of the old "3" or "Vuvazev" would remain and mix with the new text.
            a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), typed);
        } else {
            edit.setText(typed);
        }
        QCOMPARE(edit.text(), typed);
        if (integer)
            QCOMPARE(number->Value(), 3128);
        else
            QCOMPARE(text->Value(), typed);
        return;
    }
    if (control == QLatin1String("slider") || control == QLatin1String("spin")) {
        QWidget* w = control == QLatin1String("slider") ? static_cast<QWidget*>(&slider) : &spin;
        number->BindControl(w, true);
        // Slider and spin box have no common base class with a value() method, so the value is
        // read through the Qt property of that name, which both have.
        QCOMPARE(w->property("value").toInt(), 3);
        if (how == QLatin1String("value")) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a && a->valueInterface());
            a->valueInterface()->setCurrentValue(42);
        } else {
            // Only the spin box is set here, since the slider is listed with the accessible value
            // alone. A slider row using set would change the spin box, which is not bound in that
            // row, and so needs its own call.
            spin.setValue(42);
        }
        QCOMPARE(w->property("value").toInt(), 42);
        QCOMPARE(number->Value(), 42);
        return;
    }
    if (control == QLatin1String("combo")) {
        number->BindControl(&combo, true);
        QCOMPARE(combo.currentIndex(), 3 > 2 ? -1 : 3); // no such entry: nothing selected
        QCOMPARE(number->Value(), 3);                   // and the option is left as it was
        // The list starts with nothing selected, so moving to index 2 is a real change of index
        // and raises the signal that the hook needs.
        combo.setCurrentIndex(2);
        QCOMPARE(number->Value(), 2);
        return;
    }
    // The string drop-down is what remains once the names above have returned, so a control name
    // that matches none of them would also end up here.
    text->BindControl(&packs, true);
    QCOMPARE(packs.currentText(), QStringLiteral("Vuvazev"));
    packs.setCurrentIndex(0);
    QCOMPARE(text->Value(), QStringLiteral("Kolobok"));
}

// A value set elsewhere reaches every bound control without raising the control's own change
// signal, so nothing flows back, and the option's subscribers hear it once.
void TestOptionsBase::shownValueRaisesNoSignalOfTheControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("check box") << "check";
    QTest::newRow("tool button") << "tool";
    QTest::newRow("slider") << "slider";
    QTest::newRow("spin box") << "spin";
    QTest::newRow("drop-down") << "combo";
    QTest::newRow("edit") << "edit";
}

void TestOptionsBase::shownValueRaisesNoSignalOfTheControl() {
    QFETCH(QString, control);
    TOptionsBase section;
    TOptionsB* flag = section.AddBoolean(QStringLiteral("B"), false);
    TOptionsI* number = section.AddInteger(QStringLiteral("I"), 0);
    QCheckBox check;
    QToolButton tool;
    QSlider slider;
    slider.setRange(0, 255);
    QSpinBox spin;
    spin.setRange(0, 100);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QLineEdit edit;
    int signals_ = 0;
    int heard = 0;
    auto count = [&] { ++signals_; };
    // The counters listen to the same signals that report a user's change. They are connected
    // before the binding, so any signal raised while a value is being shown would be counted.
    connect(&check, &QAbstractButton::toggled, this, count);
    connect(&tool, &QAbstractButton::toggled, this, count);
    connect(&slider, &QSlider::valueChanged, this, count);
    connect(&spin, &QSpinBox::valueChanged, this, count);
    connect(&combo, &QComboBox::currentIndexChanged, this, count);
    connect(&edit, &QLineEdit::textChanged, this, count);
    flag->Subscribe(this, [&](const bool&) { ++heard; });
    number->Subscribe(this, [&](const int&) { ++heard; });
    // The two subscriptions above each called their handler at once and left heard at 2. Clearing
    // it makes the final check count changes alone.
    heard = 0;
    if (control == QLatin1String("check") || control == QLatin1String("tool")) {
        QAbstractButton* button =
            control == QLatin1String("check") ? static_cast<QAbstractButton*>(&check) : &tool;
        flag->BindControl(button, true);
        // Counting starts after the binding, so the check covers signals raised by SetValue and
        // not by the binding itself.
        signals_ = 0;
        flag->SetValue(true);
        QCOMPARE(button->isChecked(), button == &check);
        flag->SetValue(false);
        QCOMPARE(button->isChecked(), button != &check);
    } else {
        QWidget* w = control == QLatin1String("slider")  ? static_cast<QWidget*>(&slider)
                     : control == QLatin1String("spin")  ? static_cast<QWidget*>(&spin)
                     : control == QLatin1String("combo") ? static_cast<QWidget*>(&combo)
                                                         : &edit;
        number->BindControl(w, true);
        signals_ = 0;
        // Both calls are real changes, 0 to 2 and 2 to 1, and both numbers fit the slider, the
        // spin box and the three-entry list. A clamped or repeated value would upset the counts.
        number->SetValue(2);
        number->SetValue(1);
        if (w == &combo)
            QCOMPARE(combo.currentIndex(), 1);
        else if (w == &edit)
            QCOMPARE(edit.text(), QStringLiteral("1"));
        else
            QCOMPARE(w->property("value").toInt(), 1);
    }
    QCOMPARE(signals_, 0);
    // Each row changes one option twice, so one call per change gives 2. A value flowing back from
    // the control as a further change would raise it.
    QCOMPARE(heard, 2);
}

// An edit is not handed back the value it gave: "12a" stays while the option holds 0, and an
// emptied edit stays empty; a value from elsewhere is still shown.
void TestOptionsBase::editKeepsTheTextItGave() {
    TOptionsBase section;
    TOptionsI* port = section.AddInteger(QStringLiteral("ProxyPort"), 8080);
    QLineEdit edit, other;
    port->BindControl(&edit, true);
    port->BindControl(&other, false);
    // Selecting everything makes the first key replace "8080". Otherwise the keys would be added
    // to it and give "808012a".
    edit.selectAll();
    // The keys arrive one at a time and each writes the option: "1" gives 1, "12" gives 12 and
    // "12a" gives 0. The edit that sent the text keeps it, while the other bound edit shows the 0.
    QTest::keyClicks(&edit, QStringLiteral("12a"));
    QCOMPARE(port->Value(), 0);
    QCOMPARE(edit.text(), QStringLiteral("12a"));
    QCOMPARE(other.text(), QStringLiteral("0"));
    // Empty text also stands for 0, which the option already holds, so nothing changes. Writing
    // that 0 back into the edit would make it impossible to empty.
    edit.clear();
    QCOMPARE(edit.text(), QString());
    QTest::keyClicks(&edit, QStringLiteral("3128"));
    QCOMPARE(port->Value(), 3128);
    QCOMPARE(edit.text(), QStringLiteral("3128"));
    // This value does not come from the edit, so the rule about keeping its own text does not
    // apply and the edit shows 80.
    port->SetValue(80);
    QCOMPARE(edit.text(), QStringLiteral("80"));
}

// A string bound to a drop-down selects the entry with exactly its text, none for a value the
// list does not offer, and keeps that value.
void TestOptionsBase::stringDropDownSelectsTheEntry() {
    TOptionsBase section;
    TOptionsS* pack = section.AddString(QStringLiteral("SmilesPack"), QStringLiteral("Nope"));
    QComboBox packs;
    packs.addItems({QStringLiteral("Kolobok"), QStringLiteral("Vuvazev")});
    pack->BindControl(&packs, true);
    QCOMPARE(packs.currentIndex(), -1);
    QCOMPARE(pack->Value(), QStringLiteral("Nope"));
    pack->SetValue(QStringLiteral("Vuvazev"));
    QCOMPARE(packs.currentIndex(), 1);
    pack->SetValue(QStringLiteral("vuvazev")); // exactly: letter case counts
    QCOMPARE(packs.currentIndex(), -1);
    QCOMPARE(pack->Value(), QStringLiteral("vuvazev"));
    packs.setCurrentIndex(0);
    QCOMPARE(pack->Value(), QStringLiteral("Kolobok"));
    // Clearing moves the current index from 0 to -1, which also counts as a change of index. The
    // hook has to pass over -1, or the stored "Kolobok" would be replaced by empty text.
    packs.clear(); // a list left without a selection chose nothing
    QCOMPARE(pack->Value(), QStringLiteral("Kolobok"));
}

void TestOptionsBase::saveWritesSectionsInOrder() {
    TOptionsBase root;
    root.AddString(QStringLiteral("Str"), QStringLiteral("x"));
    // The section is declared between a string and an integer on purpose, and the boolean comes
    // last, so the saved order cannot match the declaration order by chance.
    TOptionsBase* child = root.AddSection(QStringLiteral("Child"));
    root.AddInteger(QStringLiteral("Int"), 3);
    root.AddBoolean(QStringLiteral("Bool"), true);
    child->AddBoolean(QStringLiteral("Inner"), false);
    TXmlElement doc(QStringLiteral("Options"));
    // The options are written as direct children of the element passed in. The root section adds
    // no element of its own, while a child section gets one with its name.
    root.SaveToNode(&doc);
    QStringList names;
    for (const auto& c : doc.Children())
        names << c->Name();
    // Booleans, integers, strings, then sections, whatever the declaration interleaving.
    QCOMPARE(names, (QStringList{"Bool", "Int", "Str", "Child"}));
    QCOMPARE(doc.FindChild(QStringLiteral("Bool"))->Text(), QStringLiteral("True"));
    QCOMPARE(doc.FindChild(QStringLiteral("Child"))->FindChild(QStringLiteral("Inner"))->Text(),
             QStringLiteral("False"));
}

void TestOptionsBase::loadKeepsMissingSection() {
    TOptionsBase root;
    TOptionsBase* buddy = root.AddSection(QStringLiteral("BuddyList"));
    TOptionsB* inner = buddy->AddBoolean(QStringLiteral("Flag"), true);
    TOptionsBase* deeper = buddy->AddSection(QStringLiteral("Deeper"));
    TOptionsI* deep = deeper->AddInteger(QStringLiteral("N"), 7);
    // Flag and N do occur in the document, but under a section that was not declared. A search by
    // name alone, not tied to the right parent, would pick up False and 1 and fail the checks
    // below.
    auto doc = ParseXml("<Options><Other><Flag>False</Flag><N>1</N></Other></Options>");
    QVERIFY(doc);
    root.LoadFromNode(doc.get());
    QCOMPARE(inner->Value(), true);
    QCOMPARE(deep->Value(), 7);
}

void TestOptionsBase::loadBooleanTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << "yes" << false << true;
    QTest::newRow("Yes") << "Yes" << false << true;
    QTest::newRow("true") << "true" << false << true;
    QTest::newRow("no") << "no" << true << false;
    QTest::newRow("False") << "False" << true << false;
    // In the digit rows the current value is the opposite of what the digit would suggest, true
    // for "0" and false for "1". Reading digits as booleans would thus change the option and be
    // noticed.
    QTest::newRow("zero keeps") << "0" << true << true;
    QTest::newRow("one keeps") << "1" << false << false;
    QTest::newRow("empty keeps") << "" << true << true;
    QTest::newRow("other letter keeps") << "maybe" << false << false;
}

void TestOptionsBase::loadBooleanTexts() {
    QFETCH(QString, text);
    QFETCH(bool, current);
    QFETCH(bool, expected);
    TOptionsBase root;
    TOptionsB* o = root.AddBoolean(QStringLiteral("UseProxy"), current);
    int changes = 0;
    o->Subscribe(this, [&](const bool&) { ++changes; });
    auto doc = ParseXml(QStringLiteral("<Options><UseProxy>%1</UseProxy></Options>").arg(text).toUtf8());
    root.LoadFromNode(doc.get());
    QCOMPARE(o->Value(), expected);
    // The 1 is the call made on subscribing. The row "yes" over false adds one more and gives 2,
    // while "0" over true leaves the value alone and stays at 1.
    QCOMPARE(changes, 1 + (expected != current ? 1 : 0)); // subscribers hear real changes only
}

void TestOptionsBase::loadIsCaseInsensitive() {
    TOptionsBase root;
    TOptionsBase* proxy = root.AddSection(QStringLiteral("Proxy"));
    TOptionsI* port = proxy->AddInteger(QStringLiteral("ProxyPort"), 80);
    TOptionsS* host = proxy->AddString(QStringLiteral("ProxyHost"), QStringLiteral("a"));
    TOptionsS* user = proxy->AddString(QStringLiteral("ProxyUser"), QStringLiteral("keep"));
    // The element names differ from the declared ones in letter case, for the section as well as
    // for the options inside it. The ProxyUser element is left out altogether.
    auto doc = ParseXml("<options><PROXY><proxyport>8080x</proxyport><proxyhost/></PROXY></options>");
    root.LoadFromNode(doc.get());
    // Loading is stricter than typing: text that is not a number in an edit sets the option to 0,
    // but in a file it leaves the current 80.
    QCOMPARE(port->Value(), 80);           // not a number: kept
    // An empty element is a valid value for a string and replaces "a", whereas for a boolean it
    // keeps what was there.
    QCOMPARE(host->Value(), QString());    // empty element: empty value
    QCOMPARE(user->Value(), QStringLiteral("keep")); // missing element: kept
}

// This macro creates a QApplication, which the widgets in these tests need before they can be
// built. The generated moc source is included after it because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(TestOptionsBase)
#include "tst_options_base.moc"
