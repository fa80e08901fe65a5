// Screenshots of every window, rendered offscreen with QWidget::grab() into <build>/gallery/, so
// a person can see what each window shows without running the program. Each shot must come out
// at the window's size and show more than one colour.
#include "../common/ProcessLists.h"
#include "app/fFullLog.h"
#include "app/uLanguage.h"
#include "control/uCoreControl.h"
#include "conversations/fMessagesList.h"
#include "conversations/fSmile.h"
#include "conversations/uChatsHost.h"
#include "conversations/uChatTabStrip.h"
#include "conversations/uMessageForm.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "conversations/uSmiles.h"
#include "conversations/uUserData.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "Gallery.h"
#include "images/uSkins.h"
#include "images/uUserpic.h"
#include "mainwindow/fGroupName.h"
#include "mainwindow/uMain.h"
#include "platform/richtext/uRichView.h"
#include "service/formUpdate.h"
#include "settings/fAccount.h"
#include "settings/fCaptcha.h"
#include "settings/fOptions.h"
#include "settings/uOptions.h"

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Builds one window or menu after another with sample content, lays it out and stores a picture of
// it. initTestCase installs what they share: fonts, endpoints, options and process lists, and the
// slots then run in declaration order against those same options. A slot that needs more, such as
// a skin, smileys, a language or a log sink, installs it, builds the window, calls Shot and takes
// it out again before its locals die. A failed check inside Shot ends Shot but not the slot that
// called it, so the remaining pictures are still attempted.
class TestGalleryWindows : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir, so it is gone before the temporary folder is removed even if cleanup did
    // not free it.
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TProcessLists> lists; // installed from initTestCase to cleanupTestCase

    // Lays the window out as showing it would, grabs it and saves <name>.png.
    void Shot(QWidget* window, const QString& name, const QSize& expected) {
        // A window that has not been shown has neither its final style nor its layout applied;
        // these steps do that by hand.
        window->ensurePolished();
        if (window->layout())
            window->layout()->activate();
        const QImage image = window->grab().toImage();
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The image counts device pixels, so this match relies on a scale factor of 1. Callers
        // with a fixed layout pass literal sizes, which pins them; those passing size() just check
        // the grab.
        QCOMPARE(image.size(), expected);
        QVERIFY2(HasContent(image), qPrintable(name + " is one flat colour"));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/%1.png").arg(name)));
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        // With another font in its place the text widths, and with them some window sizes, could
        // differ from the expected numbers.
        QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Tahoma")), "Fonts/ holds no Tahoma");
        QVERIFY(QDir().mkpath(GalleryFolder()));

        // Nothing here may reach the network: every address is a closed local port.
        Endpoints().site = Endpoints().login = Endpoints().api = Endpoints().update =
            QStringLiteral("http://127.0.0.1:9");
        // A static flag, so it is set here, before mainWindow makes its TfrmMain.
        TfrmMain::StartUpdateCheck = false;

        QVERIFY(dir.isValid());
        options = std::make_unique<TOptions>(dir.path());
        options->FixDefaults();
        // The windows reach their options through this global, so it is set before the first of
        // them is built.
        SetOptions(options.get());
        QDir().mkpath(DataFolder() + QStringLiteral("Image"));
        lists = std::make_unique<TProcessLists>();
        lists->allUsers.MakeUserpic = MakeContactUserpic;
    }

    void cleanupTestCase() {
        // Undone in reverse order, and the global is cleared before the options it points to are
        // freed.
        lists.reset();
        SetOptions(nullptr);
        options.reset();
    }

    void account() {
        TfrmAccount window;
        window.edtLogin->setText(QStringLiteral("ivan.petrov@example.org"));
        window.edtPassword->setText(QStringLiteral("secret"));
        // A missing banner file would give an empty pixmap and fail here rather than leave a hole
        // in the picture.
        QCOMPARE(window.imgBanner->pixmap().size(), QSize(220, 110));
        Shot(&window, QStringLiteral("account"), QSize(220, 259));
    }

    // Asked again after a wrong password, and on a machine without a credential store.
    void accountNotices() {
        // Keeps the in-memory store's behaviour except that it reports itself as unavailable.
        struct TNoStore : TMemoryCredentialStore {
            bool Available() override { return false; }
        };
        // Uses the same folder as the shared options but its own store, which it takes over.
        TOptions withoutStore(dir.path(), std::make_unique<TNoStore>());
        withoutStore.FixDefaults();
        SetOptions(&withoutStore);
        TfrmAccount window;
        // The shared options go back right after the constructor has run. No check comes in
        // between, so an early return can't leave the global pointing at the local object.
        SetOptions(options.get());
        window.edtLogin->setText(QStringLiteral("ivan.petrov@example.org"));
        window.SetNotice(QStringLiteral("Неверный логин или пароль"));
        QVERIFY(window.height() > 259);
        Shot(&window, QStringLiteral("account_notices"), window.size());
    }

    void captcha() {
        QImage picture(130, 50, QImage::Format_RGB32);
        picture.fill(QColor(0xE4, 0xEF, 0xFB));
        {
            // The block ends the painter before the picture is saved.
            QPainter p(&picture);
            p.setPen(QColor(0x2A, 0x6E, 0xBB));
            QFont font(QStringLiteral("Tahoma"));
            font.setPixelSize(26);
            font.setBold(true);
            p.setFont(font);
            p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("x7kq2"));
        }
        // LoadPicture takes a file path, so the drawn picture goes through the temporary folder.
        const QString file = dir.filePath(QStringLiteral("captcha.png"));
        QVERIFY(picture.save(file));
        TfrmCaptcha window;
        window.LoadPicture(file);
        QVERIFY(window.imgCaptcha->pixmap().size() == QSize(130, 50));
        window.edtCode->setText(QStringLiteral("x7kq2"));
        window.adjustSize();
        Shot(&window, QStringLiteral("captcha"), window.size());
    }

    // Every page of the settings window, the contact-list page in both of its states.
    void settings() {
        // These go in before the window is built and stay in the shared options for the slots that
        // follow.
        options->ProxyHost->SetValue(QStringLiteral("proxy.example.org"));
        options->ProxyPort->SetValue(3128);
        options->ProxyAuth->SetValue(true);
        options->ProxyUser->SetValue(QStringLiteral("ivan.petrov"));
        options->ProxyPass->SetValue(QStringLiteral("secret"));
        options->AlphaValue->SetValue(215);
        options->Popups[PopupOffline] = false;
        TLanguageTable language;
        QVERIFY(language.LoadFromFile(ProgramFolder() + QStringLiteral("Language/ru.lng")));
        // The table is a local, so the window lives in an inner block and is gone before the
        // language is taken out again.
        SetLanguage(&language);
        {
            TfrmOptions window;
            QCOMPARE(window.cbSmiles->currentText(), QStringLiteral("Vuvazev"));
            // Sized by PageCount, so an extra name won't compile; a new page without a name would
            // leave a null entry. The index and name make file names such as
            // settings_2_notifications.
            const char* names[TfrmOptions::PageCount] = {"general", "contacts", "notifications", "sounds",
                                                         "connection"};
            for (int page = 0; page < TfrmOptions::PageCount; ++page) {
                window.lstPages->setCurrentRow(page);
                Shot(&window, QStringLiteral("settings_%1_%2").arg(page).arg(QLatin1String(names[page])),
                     QSize(534, 336));
            }
            window.lstPages->setCurrentRow(1);
            // The button switches the contact-list page from its style pictures to the details,
            // which the check confirms before the second shot.
            window.btnListArea->click();
            QVERIFY(!window.ListAreaShowsStyles());
            Shot(&window, QStringLiteral("settings_1_contacts_details"), QSize(534, 336));
        }
        SetLanguage(nullptr);
    }

    void newVersion() {
        TfrmUpdate window;
        window.SetNotes(QStringLiteral("Версия 1.2.0\n"
                                       "- Новые смайлы в окне переписки\n"
                                       "- Исправлено зависание при потере соединения\n"
                                       "- Список контактов запоминает свёрнутые группы\n"
                                       "- Ускорена загрузка фотографий друзей\n"
                                       "- Мелкие исправления"));
        QCOMPARE(window.imgPicture->pixmap().size(), QSize(220, 174));
        Shot(&window, QStringLiteral("new_version"), QSize(482, 208));
    }

    void groupName() {
        TfrmGroupName window;
        window.setWindowTitle(QStringLiteral("Создать новую группу"));
        window.lblPrompt->setText(QStringLiteral("Введите имя группы"));
        window.lblPrompt->adjustSize();
        window.edtName->setText(QStringLiteral("Работа"));
        Shot(&window, QStringLiteral("group_name"), QSize(188, 100));
    }

    void fullLog() {
        TfrmFullLog window;
        // The sink is a plain pointer to a local window, so it is removed before the checks, which
        // can return early.
        SetLogSink(&window);
        Log(QStringLiteral("Taq 1.1.2"));
        Log(QStringLiteral("Авторизация…"));
        Log(QStringLiteral("Получен список друзей: 4"));
        Log(QStringLiteral("Онлайн"));
        SetLogSink(nullptr);
        QCOMPARE(window.View()->document()->blockCount(), 4);
        Shot(&window, QStringLiteral("full_log"), QSize(315, 294));
    }

    // The chats window with three chats: a conversation with links and smileys in front, an
    // unread chat (its page icon caught on the blink's unread frame) and an offline friend. Then
    // a misspelt word marked in the input box, the options menu and the input box's menu.
    void chats() {
        LoadSmileyPack();
        TSkin skin;
        skin.LoadIcons();
        SetSkin(&skin);
        TCoreControl control;
        // Built before the contacts, whose ChatData is used below without being set here, and
        // after the skin and the control, so it is destroyed ahead of both.
        TChatsHost host(&control);
        TfrmMessagesList* chats = host.Chats();
        TUser* vera = control.AddOrUpdateFriend(21, QStringLiteral("Вера Соколова"), true);
        TUser* oleg = control.AddOrUpdateFriend(22, QStringLiteral("Олег Кузнецов"), true);
        TUser* anna = control.AddOrUpdateFriend(23, QStringLiteral("Анна Смирнова"), true);
        control.SetOnline(vera, true);
        control.SetOnline(oleg, true);
        const TTimeStamp t0 = CurrentTimeStamp() - 3600;
        qint32 mid = 500;
        // minutes counts from t0, an hour ago. Ids run from 501, and only incoming messages from
        // oleg are marked unread.
        const auto say = [&](TUser* c, int minutes, bool outgoing, const char* text) {
            auto m = std::make_unique<TMessage>(t0 + minutes * 60, QString::fromUtf8(text), c->ID());
            m->SetMessageID(++mid);
            m->SetOutbox(outgoing);
            m->SetUnread(!outgoing && c == oleg);
            control.AddMessage(std::move(m));
        };
        say(vera, 0, false, "Привет! Ты сегодня будешь на встрече? :)");
        say(vera, 2, true, "Да, буду к семи. Вот адрес: www.example.org/cafe");
        say(vera, 3, false, "Отлично, тогда до встречи ;)");
        say(vera, 5, true, "Возьму фотографии с прошлой поездки :)");
        // Minute 4 places the status between the messages of minutes 3 and 5.
        control.AddStatusIfNew(21, QStringLiteral("Собираюсь на встречу"), t0 + 4 * 60);
        say(anna, 1, true, "Анна, пришли, пожалуйста, ссылку на презентацию");
        anna->ChatData->EnsureChat(); // a chat still open from earlier
        static_cast<TUserData*>(vera->ChatData.get())->OpenChat(true);
        say(oleg, 60, false, "Ты где? Мы уже на месте"); // just now: news, announced
        // The test did not open this chat: the message alone, dated t0 + 60 minutes and so the
        // present, has to bring up the third page.
        QVERIFY(static_cast<TUserData*>(oleg->ChatData.get())->Chat()->Unread());
        QCOMPARE(chats->PageCount(), 3);
        chats->tmrFlashIcon->stop(); // the unread page is caught on its unread frame
        QCOMPARE(chats->PageIcon(chats->PageOf(static_cast<TUserData*>(oleg->ChatData.get())->Chat())),
                 int(TfrmMessagesList::IconUnread));
        TfrmMsg* chat = static_cast<TUserData*>(vera->ChatData.get())->Chat();
        QCoreApplication::processEvents();
        Shot(chats, QStringLiteral("chats"), QSize(548, 282));

        // A misspelt word in the input box.
        QTextCursor typing(chat->rveSendText->document());
        typing.insertText(QStringLiteral("Превет, уже выхажу из дома"),
                          chat->rveSendText->Document()->TextFormat(0));
        QCoreApplication::processEvents();
        Shot(chats, QStringLiteral("chat_spelling"), QSize(548, 282));

        chat->popupOptions->adjustSize();
        Shot(chat->popupOptions, QStringLiteral("chat_options_menu"), chat->popupOptions->size());
        // The cursor rectangle at the start of the text is left of the first letter; 4 pixels to
        // the right lands on the misspelt word, so the menu is made for it.
        const QPoint onWord =
            chat->rveSendText->cursorRect(QTextCursor(chat->rveSendText->document())).center();
        std::unique_ptr<QMenu> menu(chat->CreateInputMenu(onWord + QPoint(4, 0)));
        menu->adjustSize();
        Shot(menu.get(), QStringLiteral("chat_input_menu"), menu->size());

        // More chats than one row holds: the tabs wrap.
        const char* more[] = {"Пётр Васильев", "Мария Иванова", "Дмитрий Орлов", "Елена Козлова"};
        for (int i = 0; i < 4; ++i) {
            TUser* c = control.AddOrUpdateFriend(30 + i, QString::fromUtf8(more[i]), true);
            control.SetOnline(c, i % 2 == 0);
            c->ChatData->EnsureChat();
        }
        chats->resize(420, 282);
        const int olegPage = chats->PageOf(static_cast<TUserData*>(oleg->ChatData.get())->Chat());
        // The blink may be in either phase by now. If the icon is blank, one step by hand brings
        // the unread frame back before the timer is stopped.
        if (chats->PageIcon(olegPage) == TfrmMessagesList::IconNil)
            chats->BlinkIcons();
        chats->tmrFlashIcon->stop();
        QCoreApplication::processEvents();
        QVERIFY(chats->tabStrip->Rows() > 1);
        Shot(chats, QStringLiteral("chats_wrapped"), QSize(420, 282));

        // After a restart with every unread chat back as a page: 22 tabs keep to two rows, the
        // rest are in the page list; then the narrowest window the chats allow.
        const char* first[] = {"Алексей", "Борис",  "Виктор", "Галина", "Денис",   "Евгения", "Жанна", "Зоя",
                               "Игорь",   "Кирилл", "Лариса", "Михаил", "Наталья", "Ольга",   "Павел"};
        // Ids 40 to 54 add 15 pages to the seven, and every third friend is online.
        for (int i = 0; i < 15; ++i) {
            TUser* c = control.AddOrUpdateFriend(
                40 + i, QString::fromUtf8(first[i]) + QStringLiteral(" Соколов"), true);
            control.SetOnline(c, i % 3 == 0);
            c->ChatData->EnsureChat();
        }
        QCOMPARE(chats->PageCount(), 22);
        chats->resize(548, 282);
        chats->rzPages->setCurrentIndex(21);
        QCoreApplication::processEvents();
        QVERIFY(chats->tabStrip->Rows() <= TChatTabStrip::MaxRows);
        Shot(chats, QStringLiteral("chats_many"), QSize(548, 282));
        chats->resize(1, 1); // as small as it lets itself be
        QCoreApplication::processEvents();
        // Read after the events have run, so it holds what the window settled on rather than the 1
        // x 1 asked for.
        const QSize smallest = chats->size();
        QVERIFY(smallest.width() < 300);
        Shot(chats, QStringLiteral("chats_narrow"), smallest);
        // The contacts' chats live in the host's window, so they are released while it still
        // exists. The skin pointer is cleared because skin is a local.
        control.ReleaseContacts();
        ReleaseSmileyPack();
        SetSkin(nullptr);
    }

    // A conversation as the chat view shows it: both directions, every state icon, an unread
    // grey body, a status, the separator, links, an e-mail link, smileys and attachment lines.
    void conversation() {
        TSkin skin;
        skin.LoadIcons();
        SetSkin(&skin);
        LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
        // Kept so it can be put back: the slots after this one must see the closed local port
        // again.
        const QString site = Endpoints().site;
        Endpoints().site = QStringLiteral("https://vk.com");
        TRVStyle sheet;
        FillMainStyleSheet(sheet);
        TUser anna(901);
        anna.FullName = QStringLiteral("Анна Смирнова");
        // A fixed date and 12 seconds keep the times in the picture the same from run to run.
        const auto at = [](int hour, int minute) {
            return TimeStampOf(QDateTime(QDate(2024, 3, 7), QTime(hour, minute, 12)));
        };
        // Owns the objects while the adder and view work with raw pointers, so it is declared
        // ahead of both.
        std::vector<std::unique_ptr<TTimedObject>> objects;
        const auto message = [&](int h, int m, const char* text, bool outgoing, bool unread, qint32 id) {
            auto msg = std::make_unique<TMessage>(at(h, m), QString::fromUtf8(text), anna.ID());
            msg->SetOutbox(outgoing);
            msg->SetUnread(unread);
            msg->SetMessageID(id);
            objects.push_back(std::move(msg));
        };
        message(10, 2, "Привет! Ты завтра на встрече будешь? :)", false, false, 101);
        message(10, 4, "Буду, только чуть опоздаю. Адрес прежний — www.cafe-pushkin.ru/contacts?", true,
                false, 102);
        message(10, 5, "Да. И посмотри запись с прошлого раза <*>[[video-2281_1734]]", false, false, 103);
        objects.push_back(std::make_unique<TStatus>(at(10, 20),
                                                    QStringLiteral("Собираюсь в отпуск! Пишите на "
                                                                   "anna.smirnova@mail.ru"),
                                                    anna.ID()));
        objects.push_back(std::make_unique<TRVBreakLine>(at(10, 30)));
        message(10, 41, "Вот песня, о которой говорила ;)\nПослушай, когда будет время <*>[[audio1234_5678]]",
                false, true, 104);
        message(10, 43, "Спасибо! Послушаю вечером :D", true, true, 105);
        // With 102 read and 105 unread, this id of -1 gives the third state an outgoing message is
        // shown in.
        message(10, 44, "И захвати, пожалуйста, флешку с презентацией", true, true, -1);
        TRichView view(&sheet);
        view.setAccessibleName(QStringLiteral("Переписка"));
        view.setFrameShape(QFrame::NoFrame);
        view.SetBackground(Qt::white,
                           QImage(ProgramFolder() + QStringLiteral("Images/Chat/view_background.png")));
        view.resize(323, 440);
        {
            // The adder is given pointers to the view and the contact, so it gets a block of its
            // own and goes first.
            TRichViewAdder adder(&view, &anna);
            adder.OwnName = [] { return QStringLiteral("Иван Петров"); };
            for (auto& o : objects) {
                adder.AddObject(o.get());
                adder.Render(); // one by one, as they arrived
            }
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // The range is known once the view is laid out and exposed, so scrolling comes after
            // the wait.
            view.SetVScrollPos(view.VScrollMax());
            const QString shown = view.Document()->ItemsText();
            // The attachment text in the message has to come out as a full link; it is expected
            // with http although the site is set with https.
            QVERIFY(shown.contains(QStringLiteral("http://vk.com/video-2281_1734")));
            Shot(&view, QStringLiteral("conversation"), QSize(323, 440));
            // Opened with the song unread: the line "Новые сообщения" above it.
            adder.SetNewMessagesLine(static_cast<TMessage*>(objects[5].get()));
            // Index 5 is message 104: three messages, the status and the separator come before it.
            adder.Render();
            QVERIFY(adder.NewMessagesLineBlock() >= 0);
            QVERIFY(view.Document()->toPlainText().contains(TRichViewAdder::NewMessagesText()));
            // The extra line made the document longer, so the old end is no longer the bottom.
            view.SetVScrollPos(view.VScrollMax());
            Shot(&view, QStringLiteral("conversation_new_messages"), QSize(323, 440));
        }
        Endpoints().site = site;
        ReleaseSmileyPack();
        SetSkin(nullptr);
    }

    // A chat with messages the outbox could not send: one waiting for its next try (its hint
    // shown), one the service refused, and the view's menu on the waiting one.
    void unsentMessages() {
        // Answers the chats with as little as possible: sending does nothing, the pickers return
        // no choice, and without a spell checker no word is marked. It is declared first so that
        // it and its style outlive the chats that use them.
        struct TUnsentServices : TChatServices {
            TRVStyle style;
            TUnsentServices() { FillMainStyleSheet(style); }
            void SendMessage(TUser*, const QString&) override {}
            void MarkAsRead(TUser*) override {}
            void PlaySentSound() override {}
            QString OwnName() const override { return QStringLiteral("Иван Петров"); }
            TRVStyle* MessageStyle() override { return &style; }
            TSpellChecker* SpellChecker() override { return nullptr; }
            std::optional<TMediaLink> ChooseMention(const QPoint&, QWidget*) override { return std::nullopt; }
            std::optional<TMediaLink> PickMedia(int, const QPoint&) override { return std::nullopt; }
            QWidget* CreateMessageHistory(TUser*) override { return nullptr; }
            QWidget* CreateStatusHistory(TUser*) override { return nullptr; }
            bool IsUnsent(const TMessage* m) const override { return m->Sending.State != TSendState::None; }
        } services;
        TSkin skin;
        skin.LoadIcons();
        SetSkin(&skin);
        TCoreControl control;
        TfrmMessagesList chats;
        // Set before the contact is added, because it gives the contact its ChatData, used a few
        // lines below. It captures locals, so it is cleared at the end.
        UserHooks().Created = [&](TUser* c) {
            c->ChatData = std::make_unique<TUserData>(c, &chats, &services);
        };
        TUser* vera = control.AddOrUpdateFriend(21, QStringLiteral("Вера Соколова"), true);
        control.SetOnline(vera, true);
        const TTimeStamp t0 = CurrentTimeStamp() - 600;
        auto in = std::make_unique<TMessage>(t0, QStringLiteral("Ты где? Мы уже на месте"), 21);
        in->SetMessageID(700);
        control.AddMessage(std::move(in));
        const auto send = [&](int seconds, const char* text, TSendState state) {
            auto m = std::make_unique<TMessage>(t0 + seconds, QString::fromUtf8(text), 21);
            m->SetOutbox(true);
            m->SetUnread(true);
            // AddOutgoing takes the message over and returns the pointer used from here on; the
            // state is set on that one.
            TMessage* sent = control.AddOutgoing(std::move(m), vera);
            sent->Sending.State = state;
            sent->Sending.RetryAtMs = QDateTime::currentMSecsSinceEpoch() + 16400;
            return sent;
        };
        static_cast<TUserData*>(vera->ChatData.get())->OpenChat(true);
        TfrmMsg* chat = static_cast<TUserData*>(vera->ChatData.get())->Chat();
        send(60, "Еду, буду через десять минут", TSendState::Failed);
        TMessage* waiting = send(120, "Застрял в пробке, начинайте без меня", TSendState::Waiting);
        send(150, "Закажите мне чай", TSendState::Pending);
        chats.resize(548, 282);
        QVERIFY(QTest::qWaitForWindowExposed(&chats));
        // Formatted first, because the scroll range follows from the laid-out height.
        chat->rveHistory->Format();
        chat->rveHistory->SetVScrollPos(chat->rveHistory->VScrollMax());
        QCoreApplication::processEvents();
        Shot(&chats, QStringLiteral("chat_unsent"), QSize(548, 282));

        // Finds the header line of the waiting message. A cursor at the start of its block gives
        // the spot that CreateViewMenu is asked about, as if the user had clicked there.
        const TRVItem header = chat->Renderer()->HeaderItem(*chat->Renderer()->Infos().Find(waiting));
        const QPoint onIcon =
            chat->rveHistory
                ->cursorRect(QTextCursor(chat->rveHistory->document()->findBlockByNumber(header.Block)))
                .center();
        std::unique_ptr<QMenu> menu(chat->CreateViewMenu(onIcon));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Отправить снова"));
        menu->adjustSize();
        Shot(menu.get(), QStringLiteral("chat_unsent_menu"), menu->size());
        // Compares the beginning only, since the remaining time changes from run to run.
        QVERIFY(chat->rveHistory->ItemHint(chat->rveHistory, header)
                    .startsWith(QStringLiteral("Не отправлено, повтор через ")));
        // In this order: contacts while the chats and services exist, then the hook that captured
        // them, then the skin.
        control.ReleaseContacts();
        UserHooks().Created = nullptr;
        SetSkin(nullptr);
    }

    // The smiley picker with the shipped pack.
    void smileyPicker() {
        LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
        TfrmSmile picker;
        picker.ShowAt(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QCOMPARE(picker.width(), 388);
        Shot(&picker, QStringLiteral("smiley_picker"), picker.size());
        // Hidden before the smileys it shows are released.
        picker.hide();
        ReleaseSmileyPack();
    }

    // The main window is never shown: its first activation would start signing in.
    void mainWindow() {
        TfrmMain window;
        TCoreControl* control = window.Control();
        control->AttachGroups();
        control->Groups.Ensure(4, QStringLiteral("Работа"));
        // Repeated after Ensure so the new group 4 is attached too.
        control->AttachGroups();
        struct Friend {
            qint32 id;
            const char* name;
            bool online;
            qint32 group;
        };
        const Friend friends[] = {{11, "Иван Петров", true, 0},
                                  {12, "Анна Смирнова", false, 0},
                                  {13, "Олег Кузнецов", true, 4},
                                  {14, "Вера Соколова", true, 4},
                                  {15, "Пётр Васильев", false, 4}};
        for (const Friend& f : friends) {
            TUser* c = control->AddOrUpdateFriend(f.id, QString::fromUtf8(f.name), true);
            control->SetOnline(c, f.online);
            control->MoveToGroup(c, f.group);
        }
        // Ids 13 and 14 are online in group 4 and 15 is offline, so 2 of its 3 members count.
        QCOMPARE(control->Groups.Find(4)->OnlineCount(), 2);
        // Confirms that filling the window has not set off the first activation, and with it a
        // sign-in.
        QVERIFY(!window.FirstActivationDone());
        Shot(&window, QStringLiteral("main"), QSize(436, 385));
        control->ClearStatuses();
        control->ReleaseContacts();
    }
};

QTEST_MAIN(TestGalleryWindows)
#include "tst_gallery_windows.moc"
