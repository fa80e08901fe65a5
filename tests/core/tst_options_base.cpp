// Typed options: notification rules, subscriptions, control bindings and XML sections.
#include "core/uOptionsBase.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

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
    o->BindControl(&edit, false);
    edit.setText(QStringLiteral("untouched"));
    o->SetValue(5);
    QCOMPARE(calls, 1);
    QCOMPARE(edit.text(), QStringLiteral("untouched"));
    o->SetValue(6);
    QCOMPARE(calls, 2);
    QCOMPARE(edit.text(), QStringLiteral("6"));
}

void TestOptionsBase::declarationRunsHandlerOnceWithDefault() {
    TOptionsBase section;
    QList<bool> seen;
    TOptionsB* plain = section.AddBoolean(QStringLiteral("Plain"), false);
    QCOMPARE(plain->Value(), false);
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
    o->Unsubscribe(this);
    o->SetValue(QStringLiteral("c"));
    QCOMPARE(first, 2);
}

void TestOptionsBase::unsubscribeDuringNotificationIsSafe() {
    TOptionsBase section;
    TOptionsB* o = section.AddBoolean(QStringLiteral("B"), false);
    int a = 0, b = 0;
    int ownerA, ownerB;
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
    box.adjustSize();
    int clicks = 0;
    connect(&box, &QCheckBox::clicked, this, [&] { ++clicks; });
    o->BindControl(&box, true);
    o->BindControl(&other, false);
    QVERIFY(box.isChecked());
    QCOMPARE(clicks, 0); // showing the value does not fire the box's own click
    QList<bool> seen;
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
    button.setProperty("tag", 11);
    o->BindControl(&button, true);
    QCOMPARE(button.property("imageIndex").toInt(), 12);
    QCOMPARE(button.isChecked(), false); // released while true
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
    QAbstractButton* control = toolButton ? static_cast<QAbstractButton*>(&button) : &box;
    o->BindControl(control, true);
    control->show();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    QVERIFY(a && a->actionInterface());
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QVERIFY(a->actionInterface()->actionNames().contains(toggle));
    a->actionInterface()->doAction(toggle);
    QCOMPARE(o->Value(), false);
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
    QTest::newRow("edit with letter") << "edit" << "12a" << 0;
    QTest::newRow("edit empty") << "edit" << "" << 0;
    QTest::newRow("slider") << "slider" << "77" << 77;
    QTest::newRow("combo") << "combo" << "2" << 2;
}

void TestOptionsBase::integerControls() {
    QFETCH(QString, kind);
    QFETCH(QString, input);
    QFETCH(int, expected);
    TOptionsBase section;
    TOptionsI* o = section.AddInteger(QStringLiteral("I"), 1);
    QLineEdit edit;
    QSlider slider;
    slider.setRange(0, 255);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    if (kind == QLatin1String("edit")) {
        o->BindControl(&edit, true);
        QCOMPARE(edit.text(), QStringLiteral("1"));
        edit.setText(input);
        o->TakeValue(&edit); // an edit is not hooked; its owner calls take value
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
    o->BindControl(&box, true);
    QTest::mouseClick(&box, Qt::LeftButton);
    QCOMPARE(o->Value(), true); // inverted once, not twice
}

void TestOptionsBase::saveWritesSectionsInOrder() {
    TOptionsBase root;
    root.AddString(QStringLiteral("Str"), QStringLiteral("x"));
    TOptionsBase* child = root.AddSection(QStringLiteral("Child"));
    root.AddInteger(QStringLiteral("Int"), 3);
    root.AddBoolean(QStringLiteral("Bool"), true);
    child->AddBoolean(QStringLiteral("Inner"), false);
    TXmlElement doc(QStringLiteral("Options"));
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
    QCOMPARE(changes, 1 + (expected != current ? 1 : 0)); // subscribers hear real changes only
}

void TestOptionsBase::loadIsCaseInsensitive() {
    TOptionsBase root;
    TOptionsBase* proxy = root.AddSection(QStringLiteral("Proxy"));
    TOptionsI* port = proxy->AddInteger(QStringLiteral("ProxyPort"), 80);
    TOptionsS* host = proxy->AddString(QStringLiteral("ProxyHost"), QStringLiteral("a"));
    TOptionsS* user = proxy->AddString(QStringLiteral("ProxyUser"), QStringLiteral("keep"));
    auto doc = ParseXml("<options><PROXY><proxyport>8080x</proxyport><proxyhost/></PROXY></options>");
    root.LoadFromNode(doc.get());
    QCOMPARE(port->Value(), 80);           // not a number: kept
    QCOMPARE(host->Value(), QString());    // empty element: empty value
    QCOMPARE(user->Value(), QStringLiteral("keep")); // missing element: kept
}

QTEST_MAIN(TestOptionsBase)
#include "tst_options_base.moc"
