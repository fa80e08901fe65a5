// Screenshots of the two history windows filled from the demo world's people, phrases and
// statuses (devserver/worlds/demo.json), rendered offscreen into <build>/gallery/:
// history_loading.png (a long conversation while its pages arrive), history_complete.png (the
// whole conversation, a hit of the search selected) and status_history.png.
#include "Gallery.h"
#include "../control/ControlFixture.h"
#include "conversations/fHistory.h"
#include "conversations/fNewsHistory.h"
#include "conversations/uFindDialog.h"
#include "conversations/uRichViewUtils.h"
#include "core/uPaths.h"
#include "platform/richtext/uRichView.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

namespace {

// The path hangs on TAQ_SOURCE_DIR. An unreadable or malformed file gives an empty object, which
// shows up later as the failed phrase count in initTestCase().
QJsonObject DemoWorld() {
    QFile file(qEnvironmentVariable("TAQ_SOURCE_DIR") + QStringLiteral("/devserver/worlds/demo.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// initTestCase() builds one fixture, style sheet and contact that both test slots share; each slot
// opens its own window on them and passes it to Shot(). File() stands in for the arrival of
// messages, and statusHistory() hands its window a ready answer, so no slot waits for a server.
class TestGalleryHistory : public QObject {
    Q_OBJECT
    std::unique_ptr<TControlFixture> f;
    // Both windows get its address, so it must be filled before they are made and outlive them.
    TRVStyle style;
    QJsonObject world;
    TUser* friend_ = nullptr;
    QStringList phrases;

    // A failed check in here returns from Shot() alone: the calling slot is marked failed but goes
    // on to its next step.
    void Shot(QWidget* window, const QString& name) {
        window->ensurePolished();
        if (window->layout())
            window->layout()->activate();
        const QImage image = window->grab().toImage();
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY2(HasContent(image), qPrintable(name + " is one flat colour"));
        QVERIFY(image.save(GalleryFolder() + QStringLiteral("/%1.png").arg(name)));
    }
    // Messages first..last-1 of the conversation, a minute or so apart, ending an hour ago.
    void File(int first, int last, int total) {
        // Times count back from the end of the whole conversation, not of the page, so pages filed
        // by separate calls line up. With total 1240, message 1239 is 97 seconds before the end
        // and message 900 is 340 * 97 = 32980 seconds before it.
        const TTimeStamp end = CurrentTimeStamp() - 3600;
        friend_->Messages.BeginUpdate();
        for (int i = first; i < last; ++i) {
            // The phrases repeat in a cycle; an empty list would make this a division by zero,
            // which the size check in initTestCase() rules out.
            auto m = std::make_unique<TMessage>(end - (total - i) * 97, phrases[i % phrases.size()],
                                                friend_->ID());
            // IDs run from 1 to total and grow with the time, whatever order the pages are filed
            // in.
            m->SetMessageID(i + 1);
            m->SetOutbox(i % 2 == 1);
            f->control->AddMessageTo(std::move(m), friend_);
        }
        friend_->Messages.EndUpdate();
    }

private slots:
    void initTestCase() {
        const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        QVERIFY(QDir().mkpath(GalleryFolder()));
        world = DemoWorld();
        for (const QJsonValue& v : world.value("phrases").toArray())
            phrases << v.toString();
        QVERIFY(phrases.size() > 10);
        FillMainStyleSheet(style);
        f = std::make_unique<TControlFixture>();
        // The demo world's friend with the most statuses.
        QJsonObject person;
        // The comparison is strict, so of several people with equally many statuses the first is
        // kept: counts 2, 5, 5 pick the second person.
        for (const QJsonValue& v : world.value("people").toArray())
            if (v.toObject().value("statuses").toArray().size() > person.value("statuses").toArray().size())
                person = v.toObject();
        friend_ = f->control->AddOrUpdateFriend(
            person.value("uid").toInt(),
            person.value("first_name").toString() + u' ' + person.value("last_name").toString(), true);
        const TTimeStamp now = CurrentTimeStamp();
        for (const QJsonValue& v : person.value("statuses").toArray())
            f->control->AddStatusIfNew(friend_->ID(), v.toObject().value("text").toString(),
                                       now - TTimeStamp(v.toObject().value("ago").toInt()));
        // Sends nothing and answers with request 1, the same number that messageHistory() gives to
        // HistoryReplyArrived().
        UserHooks().HistoryRequest = [](TUser*, int, int, int) -> THistoryRequestId { return 1; };
    }
    void cleanupTestCase() { f.reset(); }

    void messageHistory() {
        constexpr int total = 1240;
        File(total - 40, total, total);
        friend_->Messages.HistoryCount = total;
        TfrmHistory window(friend_, &style, [] { return QStringLiteral("Демо Пользователь"); });
        // The window lives on the stack, so closing it must not delete it.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Mid-load: three pages in.
        for (int held = 40; held < 340; held += 100) {
            const int first = total - held - 100;
            // The lambda refers to the loop's own variables, so it is good only for a call made
            // within this pass.
            friend_->HistoryReplyArrived(1, [&] { File(first, total - held, total); });
            window.RenderHistory();
        }
        // HistoryCount less the messages held: 1240 - 340 = 900.
        QCOMPARE(window.Label1->text(), QStringLiteral("Осталось 900 сообщений"));
        Shot(&window, QStringLiteral("history_loading"));

        // Complete, with a hit of the search selected.
        File(0, total - 340, total);
        window.RenderHistory();
        QTRY_VERIFY(!window.Drawing()); // older messages are drawn a page per turn
        QCOMPARE(window.Label1->text(), QStringLiteral("Загружено 1240 сообщений"));
        window.fd->SetFindText(QStringLiteral("кино"));
        // Needs a phrase with the searched word in demo.json; without one the slot stops here,
        // before the last two pictures.
        QVERIFY(window.FindNext());
        Shot(&window, QStringLiteral("history_complete"));
        window.fd->show();
        Shot(window.fd, QStringLiteral("history_find"));
    }

    void statusHistory() {
        TfrmNewsHistory window(friend_, f->control.get(), &style, {});
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Shot(&window, QStringLiteral("status_history_loading"));
        const TTimeStamp now = CurrentTimeStamp();
        // The first element is the count, then come the statuses, 3, 5 and 40 days old. One has an
        // empty text and one holds HTML entities. Each arg() fills the lowest marker left, so the
        // calls must keep the order of %1 to %3.
        const QByteArray answer =
            QStringLiteral(
                R"({"response":[3,{"text":"Собираюсь в отпуск &quot;на юга&quot;, куда поехать?","created":%1},)"
                R"({"text":"","created":%2},{"text":"Сдала сессию!","created":%3}]})")
                .arg(now - 3 * 86400)
                .arg(now - 5 * 86400)
                .arg(now - 40 * 86400)
                .toUtf8();
        window.ShowStatusHistory(answer);
        // This is the last status of the answer, so finding it shows that the empty one before it
        // did not end the reading.
        QVERIFY(window.rveNews->Document()->toPlainText().contains(QStringLiteral("Сдала сессию!")));
        Shot(&window, QStringLiteral("status_history"));
    }
};

QTEST_MAIN(TestGalleryHistory)
#include "tst_gallery_history.moc"
