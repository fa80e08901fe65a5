// The settings window driven as a user would: every control shows its setting and writes each
// change at once, the contact-list styles and positions, the smiley packs, the proxy controls,
// the popup and sound lists, the navigation, accessible names, and the settings taking effect in
// the running program (autorun entry, the next request's proxy, popups and sounds).
#include "../common/TestFiles.h"
#include "../control/ControlFixture.h"
#include "../service/FakeHttpServer.h"
#include "app/uLanguage.h"
#include "core/uPaths.h"
#include "service/AsyncHttp.h"
#include "settings/fOptions.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
template <typename Option>
Option* FindOption(const TOptionsBase& section, const QString& name,
                   const std::vector<std::unique_ptr<Option>>& (TOptionsBase::*list)() const) {
    for (const auto& o : (section.*list)())
        if (o->Name() == name)
            return o.get();
    for (const auto& s : section.Sections())
        if (Option* o = FindOption(*s, name, list))
            return o;
    return nullptr;
}
TOptionsB* Bool(const TOptions& o, const QString& name) { return FindOption(o, name, &TOptionsBase::Booleans); }
TOptionsI* Int(const TOptions& o, const QString& name) { return FindOption(o, name, &TOptionsBase::Integers); }
TOptionsS* Str(const TOptions& o, const QString& name) { return FindOption(o, name, &TOptionsBase::Strings); }

// Double-clicks the text part of a list row (not its check mark), as a mouse does: a click,
// then the second press that makes it a double click.
void DoubleClickRow(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    const QPoint text(r.right() - 10, r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, text);
}
} // namespace

class TestOptionsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TControlFixture> f;
    TLanguageTable language;

    TOptions& O() { return *f->options; }

private slots:
    void init() {
        f = std::make_unique<TControlFixture>();
        language.LoadFromFile(ProgramFolder() + QStringLiteral("Language/ru.lng"));
        SetLanguage(&language);
    }
    void cleanup() {
        SetLanguage(nullptr);
        SetProgramFolder(QString());
        f.reset();
    }

    // A check box shows its setting when created and whenever it changes elsewhere; a click
    // (or Space) writes the new value at once.
    void checkBoxes_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("option");
        const char* rows[][2] = {{"chkAutorun", "Autorun"},
                                 {"chkStayOnTop", "StayOnTop"},
                                 {"chkShowOnTaskbar", "ShowOnTaskbar"},
                                 {"chkMagnet", "Magnet"},
                                 {"chkCloseToTray", "CloseToTray"},
                                 {"chkUnreadGray", "UseUnreadGrayFont"},
                                 {"chkKeepArchive", "KeepArchive"},
                                 {"chkLoadWholeHistory", "LoadWholeHistory"},
                                 {"chkAlphaNoActive", "AlphaNoActive"},
                                 {"chkShowStatus", "ShowStatus"},
                                 {"chkStateShow", "StateShow"},
                                 {"chkUserpicShow", "UserpicShow"},
                                 {"chkUsePopup", "UsePopup"},
                                 {"chkPopupOverFullscreen", "PopupOverFullscreen"},
                                 {"chkUseSound", "UseSound"},
                                 {"chkUseProxy", "UseProxy"},
                                 {"chkProxyAuth", "ProxyAuth"},
                                 {"chkProxyNTLM", "ProxyNTMLAuth"}};
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }
    void checkBoxes() {
        QFETCH(QString, control);
        QFETCH(QString, option);
        O().ProxyAuth->SetValue(true); // the NTLM box is enabled only with authentication
        TOptionsB* setting = Bool(O(), option);
        QVERIFY(setting);
        TfrmOptions window;
        auto* box = window.findChild<QCheckBox*>(control);
        QVERIFY(box);
        const bool start = setting->Value();
        QCOMPARE(box->isChecked(), start);
        setting->SetValue(!start);
        QCOMPARE(box->isChecked(), !start);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(setting->Value(), start);
        QCOMPARE(box->isChecked(), start);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(setting->Value(), !start);
        // A screen reader's "Toggle" changes the box without a click: the setting follows,
        // both ways.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
        QVERIFY(a && a->actionInterface());
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QVERIFY(a->actionInterface()->actionNames().contains(toggle));
        a->actionInterface()->doAction(toggle);
        QCOMPARE(box->isChecked(), start);
        QCOMPARE(setting->Value(), start);
        a->actionInterface()->doAction(toggle);
        QCOMPARE(box->isChecked(), !start);
        QCOMPARE(setting->Value(), !start);
    }

    // Sliders and drop-downs: the position or item index is the value, both ways.
    void integerControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("shown"); // set from outside, then read back from the control
        QTest::newRow("opacity") << "tbAlpha" << "AlphaValue" << 155;
        QTest::newRow("photo size") << "tbUserpicSize" << "UserpicSize" << 40;
        QTest::newRow("sort") << "cbListSort" << "ListSort" << 1;
        QTest::newRow("name side") << "cbCaptionsPos" << "CaptionsPos" << 0;
        QTest::newRow("state side") << "cbStatePos" << "StatePos" << 1;
        QTest::newRow("photo side") << "cbUserpicPos" << "UserpicPos" << 2;
    }
    void integerControls() {
        QFETCH(QString, control);
        QFETCH(QString, option);
        QFETCH(int, shown);
        TOptionsI* setting = Int(O(), option);
        QVERIFY(setting);
        TfrmOptions window;
        QWidget* w = window.findChild<QWidget*>(control);
        QVERIFY(w);
        auto value = [w] {
            if (auto* slider = qobject_cast<QSlider*>(w))
                return slider->value();
            return qobject_cast<QComboBox*>(w)->currentIndex();
        };
        QCOMPARE(value(), setting->Value());
        setting->SetValue(shown);
        QCOMPARE(value(), shown);
        // One step with the keyboard: the setting follows at once.
        auto* slider = qobject_cast<QSlider*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        const bool atEnd = slider ? shown == slider->maximum() : shown == combo->count() - 1;
        w->setFocus();
        QTest::keyClick(w, slider ? (atEnd ? Qt::Key_Left : Qt::Key_Right) : (atEnd ? Qt::Key_Up : Qt::Key_Down));
        QCOMPARE(value(), atEnd ? shown - 1 : shown + 1);
        QCOMPARE(setting->Value(), value());
    }

    // Each edit of a text box writes at once; the port is the text read as a whole number.
    void edits_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("host") << "edtProxyHost" << "proxy.example.org" << "proxy.example.org";
        QTest::newRow("port") << "edtProxyPort" << "3128" << "3128";
        QTest::newRow("port with a letter") << "edtProxyPort" << "12a" << "0";
        QTest::newRow("port not a number") << "edtProxyPort" << "abc" << "0";
        QTest::newRow("user") << "edtProxyUser" << "ivan.petrov" << "ivan.petrov";
        QTest::newRow("password") << "edtProxyPass" << "s3cr3t" << "s3cr3t";
    }
    void edits() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        O().ProxyAuth->SetValue(true);
        TfrmOptions window;
        auto* edit = window.findChild<QLineEdit*>(control);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, typed);
        const QString key = control.mid(3); // "ProxyHost", ...
        if (TOptionsI* port = Int(O(), key))
            QCOMPARE(QString::number(port->Value()), stored);
        else
            QCOMPARE(Str(O(), key)->Value(), stored);
        QCOMPARE(edit->echoMode(), control == QLatin1String("edtProxyPass") ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(edit->text(), typed); // the box keeps what was typed, even what stores 0

        // Text set through the accessibility bus is written too.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(a && a->editableTextInterface());
        a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(),
                                                QStringLiteral("8080"));
        if (TOptionsI* port = Int(O(), key))
            QCOMPARE(port->Value(), 8080);
        else
            QCOMPARE(Str(O(), key)->Value(), QStringLiteral("8080"));
    }

    // The photo-size slider moves the value label and the setting together; style 1 puts both
    // back to 32.
    void photoSizeSliderAndLabel() {
        TfrmOptions window;
        QCOMPARE(window.lblUserpicSize->text(), QStringLiteral("32"));
        window.tbUserpicSize->setFocus();
        QTest::keyClick(window.tbUserpicSize, Qt::Key_End);
        QCOMPARE(O().UserpicSize->Value(), 50);
        QCOMPARE(window.lblUserpicSize->text(), QStringLiteral("50"));
        QTest::mouseClick(window.btnStyles[0], Qt::LeftButton);
        QCOMPARE(O().UserpicSize->Value(), 32);
        QCOMPARE(window.tbUserpicSize->value(), 32);
        QCOMPARE(window.lblUserpicSize->text(), QStringLiteral("32"));
    }

    // Authentication enables the login, the password and the NTLM box, at once and from a
    // loaded file.
    void proxyAuthentication_data() {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("loaded on") << true;
        QTest::newRow("loaded off") << false;
    }
    void proxyAuthentication() {
        QFETCH(bool, loaded);
        QVERIFY(O().LoadFromXml(QStringLiteral("<Options><Proxy><ProxyAuth>%1</ProxyAuth></Proxy></Options>")
                                    .arg(loaded ? "True" : "False")
                                    .toUtf8()));
        TfrmOptions window;
        auto enabled = [&] {
            const bool e = window.edtProxyUser->isEnabled();
            return window.edtProxyPass->isEnabled() == e && window.chkProxyNTLM->isEnabled() == e ? int(e) : -1;
        };
        QCOMPARE(enabled(), int(loaded));
        QVERIFY(window.edtProxyHost->isEnabled());
        QTest::mouseClick(window.chkProxyAuth, Qt::LeftButton);
        QCOMPARE(enabled(), int(!loaded));
        QTest::mouseClick(window.chkProxyAuth, Qt::LeftButton);
        QCOMPARE(enabled(), int(loaded));
    }

    // Packs are the sub-folders of Smiles longer than two characters; the list selects the
    // setting's pack (nothing for an unknown one) and a choice sets the setting.
    void smileyPacks_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("selected");
        QTest::newRow("known pack") << "Kolobok" << 0;
        QTest::newRow("other pack") << "Vuvazev" << 1;
        QTest::newRow("unknown pack") << "Nope" << -1;
        QTest::newRow("two letters") << "ab" << -1;
        QTest::newRow("the beginning of a name") << "Kolo" << -1;
        QTest::newRow("a name in other case") << "kolobok" << -1;
    }
    void smileyPacks() {
        QFETCH(QString, setting);
        QFETCH(int, selected);
        QTemporaryDir program;
        for (const char* folder : {"Smiles/Vuvazev", "Smiles/Kolobok", "Smiles/ab", "Smiles/x"})
            QVERIFY(QDir().mkpath(program.filePath(QLatin1String(folder))));
        QFile file(program.filePath(QStringLiteral("Smiles/not_a_folder.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        SetProgramFolder(program.path());

        O().SmilesPack->SetValue(setting);
        TfrmOptions window;
        QStringList offered;
        for (int i = 0; i < window.cbSmiles->count(); ++i)
            offered << window.cbSmiles->itemText(i);
        QCOMPARE(offered, (QStringList{"Kolobok", "Vuvazev"}));
        QCOMPARE(window.cbSmiles->currentIndex(), selected);
        QCOMPARE(O().SmilesPack->Value(), setting); // showing it changed nothing

        // Another value from elsewhere is shown too; choosing an entry sets the setting.
        O().SmilesPack->SetValue(QStringLiteral("Vuvazev"));
        QCOMPARE(window.cbSmiles->currentText(), QStringLiteral("Vuvazev"));
        window.cbSmiles->setFocus();
        QTest::keyClick(window.cbSmiles, Qt::Key_Up);
        QCOMPARE(O().SmilesPack->Value(), QStringLiteral("Kolobok"));
        // Any change of the selection counts, not only a choice in the list.
        window.cbSmiles->setCurrentIndex(1);
        QCOMPARE(O().SmilesPack->Value(), QStringLiteral("Vuvazev"));
    }

    // Rows captioned from the language table ("Unknown" without one); checking a row sets its
    // switch, double-clicking the list toggles the focused row, and the switches reach the
    // controller at once.
    void switchLists_data() {
        QTest::addColumn<bool>("popups");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("withLanguage");
        QTest::newRow("popup message") << true << 0 << true;
        QTest::newRow("popup online") << true << 1 << true;
        QTest::newRow("popup status, no language") << true << 3 << false;
        QTest::newRow("sound message") << false << 0 << true;
        QTest::newRow("sound online") << false << 2 << true;
    }
    void switchLists() {
        QFETCH(bool, popups);
        QFETCH(int, row);
        QFETCH(bool, withLanguage);
        if (!withLanguage)
            SetLanguage(nullptr);
        bool* switches = popups ? O().Popups.data() : O().Sounds.data();
        switches[row] = false; // a row starts from its switch
        TfrmOptions window;
        window.show();
        QListWidget* list = popups ? window.lstPopups : window.lstSounds;
        QCOMPARE(list->count(), popups ? 4 : 3);
        for (int i = 0; i < list->count(); ++i) {
            const QString key = (popups ? QStringLiteral("popup") : QStringLiteral("sound")) + QString::number(i);
            QCOMPARE(list->item(i)->text(), withLanguage ? language.Value(key) : QStringLiteral("Unknown"));
            QCOMPARE(list->item(i)->checkState() == Qt::Checked, i != row);
        }
        QVERIFY(!language.Value(QStringLiteral("popup0")).startsWith(QStringLiteral("Unknown")));

        window.ShowPage(popups ? 2 : 3);
        list->setFocus();
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(switches[row]);
        DoubleClickRow(list, row);
        QVERIFY(!switches[row]);
        QCOMPARE(list->item(row)->checkState(), Qt::Unchecked);
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(switches[i], i != row);

        // The controller asks the switches at each event: an online contact now raises nothing
        // of the unchecked kind, and everything once it is checked again.
        TUser* contact = f->Contact(8);
        contact->FullName = QStringLiteral("Пётр");
        const QString quiet = popups ? (row == 1 ? "presence Пётр on" : "") : (row == 2 ? "sound 2" : "");
        f->control->SetOnline(contact, true);
        if (!quiet.isEmpty())
            QVERIFY(!f->windows.events.contains(quiet));
        f->control->SetOnline(contact, false);
        DoubleClickRow(list, row);
        QVERIFY(switches[row]);
        f->windows.events.clear();
        f->control->SetOnline(contact, true);
        QVERIFY(f->windows.events.contains("presence Пётр on"));
        QVERIFY(f->windows.events.contains("sound 2"));
    }

    // A switch checked in the window is written to Options.xml a moment later, like a setting.
    void switchesAreSavedSoon_data() {
        QTest::addColumn<bool>("popups");
        QTest::addColumn<int>("row");
        QTest::newRow("popup offline") << true << 2;
        QTest::newRow("sound sent") << false << 1;
    }
    void switchesAreSavedSoon() {
        QFETCH(bool, popups);
        QFETCH(int, row);
        O().SaveDelayMs = 20;
        O().Load();
        TfrmOptions window;
        window.ShowPage(popups ? 2 : 3);
        QListWidget* list = popups ? window.lstPopups : window.lstSounds;
        list->setFocus();
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
        const QByteArray element = QStringLiteral("<%1%2>False</%1%2>").arg(popups ? "p" : "s").arg(row).toUtf8();
        QTRY_VERIFY(ReadAll(O().OptionsFile()).contains(element));
    }

    // Each style button sets its row of the table; an empty cell (size of styles 3 and 4)
    // leaves the setting alone.
    void styleButtons_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QList<int>>("expected"); // ShowStatus StateShow UserpicShow UserpicPos CaptionsPos StatePos UserpicSize
        QTest::newRow("1") << 1 << QList<int>{1, 0, 1, 0, 1, 2, 32};
        QTest::newRow("2") << 2 << QList<int>{1, 1, 1, 2, 1, 0, 32};
        QTest::newRow("3") << 3 << QList<int>{1, 1, 0, 2, 1, 0, 44};
        QTest::newRow("4") << 4 << QList<int>{0, 1, 0, 2, 1, 0, 44};
    }
    void styleButtons() {
        QFETCH(int, style);
        QFETCH(QList<int>, expected);
        // Start far from every style: positions 1 0 2 and the opposite switches.
        O().ShowStatus->SetValue(!expected[0]);
        O().StateShow->SetValue(!expected[1]);
        O().UserpicShow->SetValue(!expected[2]);
        O().CaptionsPos->SetValue(0);
        QCOMPARE(O().UserpicPos->Value(), 1);
        O().UserpicSize->SetValue(44);
        TfrmOptions window;
        QVERIFY(window.ListAreaShowsStyles());
        QTest::mouseClick(window.btnStyles[style - 1], Qt::LeftButton);
        const QList<int> got{O().ShowStatus->Value(), O().StateShow->Value(),  O().UserpicShow->Value(),
                             O().UserpicPos->Value(), O().CaptionsPos->Value(), O().StatePos->Value(),
                             O().UserpicSize->Value()};
        QCOMPARE(got, expected);
        QCOMPARE(window.cbUserpicPos->currentIndex(), expected[3]);
        QCOMPARE(window.cbStatePos->currentIndex(), expected[5]);
        QCOMPARE(window.chkStateShow->isChecked(), bool(expected[1]));
    }

    // The style buttons sit as top left 1, top right 2, bottom left 4, bottom right 3, and Tab
    // walks them in reading order.
    void styleButtonPlaces() {
        TfrmOptions window;
        window.ShowPage(1);
        QTRY_VERIFY(window.btnStyles[3]->isVisible());
        auto at = [&](int style) { return window.btnStyles[style - 1]->geometry().center(); };
        QVERIFY(at(1).x() < at(2).x() && at(1).y() == at(2).y());
        QVERIFY(at(4).x() < at(3).x() && at(4).y() == at(3).y());
        QVERIFY(at(1).y() < at(4).y() && at(1).x() == at(4).x());

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.btnStyles[0]->setFocus();
        QList<int> walked{1};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << int(std::find(window.btnStyles.begin(), window.btnStyles.end(), QApplication::focusWidget()) -
                          window.btnStyles.begin()) + 1;
        }
        QCOMPARE(walked, (QList<int>{1, 2, 4, 3}));
    }

    // Taking a position another part holds moves that part to the position left free.
    void positionsStayDistinct_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<int>>("expected"); // UserpicPos CaptionsPos StatePos
        QTest::newRow("photo right") << "cbUserpicPos" << 2 << QList<int>{2, 1, 0};
        QTest::newRow("name left") << "cbCaptionsPos" << 0 << QList<int>{1, 0, 2};
        QTest::newRow("state centre") << "cbStatePos" << 1 << QList<int>{0, 2, 1};
        QTest::newRow("same place") << "cbUserpicPos" << 0 << QList<int>{0, 1, 2};
    }
    void positionsStayDistinct() {
        QFETCH(QString, control);
        QFETCH(int, chosen);
        QFETCH(QList<int>, expected);
        TfrmOptions window;
        auto* combo = window.findChild<QComboBox*>(control);
        QVERIFY(combo);
        combo->setCurrentIndex(chosen);
        QCOMPARE((QList<int>{O().UserpicPos->Value(), O().CaptionsPos->Value(), O().StatePos->Value()}), expected);
        QCOMPARE((QList<int>{window.cbUserpicPos->currentIndex(), window.cbCaptionsPos->currentIndex(),
                             window.cbStatePos->currentIndex()}),
                 expected);
    }

    void listAreaSwitch() {
        TfrmOptions window;
        QVERIFY(window.ListAreaShowsStyles());
        QCOMPARE(window.btnListArea->text(), QStringLiteral("Настроить"));
        QCOMPARE(window.lblListArea->text(), QStringLiteral("Стиль контакт листа"));
        QTest::mouseClick(window.btnListArea, Qt::LeftButton);
        QVERIFY(!window.ListAreaShowsStyles());
        QCOMPARE(window.btnListArea->text(), QStringLiteral("Выбрать"));
        QCOMPARE(window.lblListArea->text(), QStringLiteral("Настройки контакт листа"));
        QTest::mouseClick(window.btnListArea, Qt::LeftButton);
        QVERIFY(window.ListAreaShowsStyles());
        QCOMPARE(window.btnListArea->text(), QStringLiteral("Настроить"));
    }

    // The window opens on "Оповещение"; a row of the list (clicked or reached with the arrow
    // keys) shows its page; a page asked for from outside is shown and selected in the list.
    void navigation() {
        TfrmOptions window;
        QCOMPARE(window.size(), QSize(534, 336));
        QCOMPARE(window.windowTitle(), QStringLiteral("Настройки Taq"));
        QCOMPARE(window.lstPages->count(), TfrmOptions::PageCount);
        QCOMPARE(window.lblVersion->text(), QStringLiteral("v1.1.2"));
        window.ShowPage(-1);
        QCOMPARE(window.CurrentPage(), 2);
        QCOMPARE(window.lstPages->currentRow(), 2);
        const QRect row4 = window.lstPages->visualItemRect(window.lstPages->item(4));
        QCOMPARE(row4.height(), 36);
        QTest::mouseClick(window.lstPages->viewport(), Qt::LeftButton, {}, row4.center());
        QCOMPARE(window.CurrentPage(), 4);
        window.lstPages->setFocus();
        QTest::keyClick(window.lstPages, Qt::Key_Up);
        QCOMPARE(window.CurrentPage(), 3);
        window.ShowPage(0);
        QCOMPARE(window.lstPages->currentRow(), 0);
        QCOMPARE(window.Pages->currentWidget()->accessibleName(), QStringLiteral("Общие"));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // A screen reader can name every control of every page.
    void accessibleNames() {
        TfrmOptions window;
        window.show();
        int named = 0;
        for (QWidget* w : window.findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGroupBox*>(w);
            // The drop-downs' own pop-up lists are named by their drop-down.
            if (!control || w->inherits("QComboBoxListView") || qobject_cast<QScrollBar*>(w))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName() + " " + w->metaObject()->className()));
            ++named;
        }
        QVERIFY2(named >= 40, qPrintable(QString::number(named)));
    }

    // "Сменить учетную запись" asks whoever owns the connection.
    void changeAccountButton() {
        TfrmOptions window;
        int asked = 0;
        window.OnChangeAccount = [&] { ++asked; };
        window.ShowPage(0);
        QTest::mouseClick(window.btnChangeAccount, Qt::LeftButton);
        QCOMPARE(asked, 1);
    }

    // "Очистить историю на компьютере" asks first and empties the archive only on "Да"; while
    // the archive is off there is nothing to empty and the button is disabled.
    void clearArchiveButton_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Да") << true;
        QTest::newRow("Нет") << false;
    }
    void clearArchiveButton() {
        QFETCH(bool, answer);
        TfrmOptions window;
        QStringList questions;
        QList<QWidget*> parents;
        int cleared = 0;
        window.AskYesNo = [&](QWidget* parent, const QString& question) {
            parents << parent;
            questions << question;
            return answer;
        };
        window.OnClearArchive = [&] { ++cleared; };
        window.ShowPage(0);
        QVERIFY(O().KeepArchive->Value());
        QVERIFY(window.btnClearArchive->isEnabled());
        QTest::mouseClick(window.btnClearArchive, Qt::LeftButton);
        QCOMPARE(questions, QStringList{QStringLiteral("Удалить всю историю сообщений, сохранённую на этом компьютере?")});
        QCOMPARE(parents, QList<QWidget*>{&window});
        QCOMPARE(cleared, answer ? 1 : 0);

        QTest::mouseClick(window.chkKeepArchive, Qt::LeftButton);
        QVERIFY(!O().KeepArchive->Value());
        QVERIFY(!window.btnClearArchive->isEnabled());
        // Without an archive there is nothing to fill either.
        QVERIFY(!window.chkLoadWholeHistory->isEnabled());
        QTest::mouseClick(window.btnClearArchive, Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        O().KeepArchive->SetValue(true);
        QVERIFY(window.btnClearArchive->isEnabled());
        QVERIFY(window.chkLoadWholeHistory->isEnabled());
    }

    // The real question box: "Да" and "Нет", "Нет" the default and Escape's answer.
    void clearArchiveQuestionBox_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter on the default") << int(Qt::Key_Return) << false;
        QTest::newRow("click Да") << -1 << true;
    }
    void clearArchiveQuestionBox() {
        QFETCH(int, key);
        QFETCH(bool, cleared);
        TfrmOptions window;
        int clears = 0;
        window.OnClearArchive = [&] { ++clears; };
        window.ShowPage(0);
        QStringList buttons;
        QTimer::singleShot(0, &window, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), TfrmOptions::ClearArchiveQuestion());
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            if (key >= 0) {
                QTest::keyClick(box, Qt::Key(key));
                return;
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Да"))
                    b->click();
        });
        window.btnClearArchive->click();
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        QCOMPARE(clears, cleared ? 1 : 0);
    }

    // The autorun entry follows the check box at once.
    void autorunEntryFollowsCheckBox() {
        TfrmOptions window;
        QVERIFY(O().Autorun->Value());
        ApplyAutorun(true);
        QVERIFY(QFile::exists(AutorunEntryPath()));
        QTest::mouseClick(window.chkAutorun, Qt::LeftButton);
        QVERIFY(!QFile::exists(AutorunEntryPath()));
        QTest::mouseClick(window.chkAutorun, Qt::LeftButton);
        QVERIFY(QFile::exists(AutorunEntryPath()));
    }

    // The next request goes through the proxy typed into the window, and straight to its host
    // once the proxy is switched off.
    void proxyTakesEffectForTheNextRequest() {
        TFakeHttpServer proxy([](const TFakeRequest&) {
            TFakeResponse r;
            r.body = "via proxy";
            return r;
        });
        TfrmOptions window;
        window.edtProxyHost->clear();
        QTest::keyClicks(window.edtProxyHost, QStringLiteral("127.0.0.1"));
        window.edtProxyPort->clear();
        QTest::keyClicks(window.edtProxyPort, QString::number(proxy.Port()));
        QTest::mouseClick(window.chkUseProxy, Qt::LeftButton);

        auto fetch = [](int* status) {
            auto http = std::make_unique<TAsyncHttp>(QStringLiteral("http://taq.invalid/page"));
            bool done = false;
            http->StartRequest([&](TAsyncHttp* client, int error) {
                *status = error == 0 ? client->StatusCode() : -1;
                done = true;
            });
            return QTest::qWaitFor([&] { return done; }, 20000);
        };
        int status = 0;
        QVERIFY(fetch(&status));
        QCOMPARE(status, 200);
        QCOMPARE(proxy.requests.size(), 1);
        QCOMPARE(proxy.requests[0].target, QByteArray("http://taq.invalid/page"));

        QTest::mouseClick(window.chkUseProxy, Qt::LeftButton);
        QVERIFY(fetch(&status));
        QCOMPARE(status, -1); // the host does not exist
        QCOMPARE(proxy.requests.size(), 1);
    }
};

QTEST_MAIN(TestOptionsWindow)
#include "tst_optionswindow.moc"
