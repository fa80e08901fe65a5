// Chat window costs on a long conversation: opening the chat of a contact with 10,000
// messages up to its first paint, and every keystroke into its input box (spell checking on,
// the view holding those 10,000 messages) up to the repaint. Offscreen; prints figures, asserts
// nothing. Wall time and the process's CPU time; run a Release build:  bench/bench_chat
#include "BenchSetup.h"
#include "control/uCoreControl.h"
#include "conversations/fMessagesList.h"
#include "conversations/uChatsHost.h"
#include "conversations/uMessageForm.h"
#include "conversations/uUserData.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "platform/richtext/uRichView.h"
#include "platform/richtext/uSpellChecker.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::Measure;
using bench::TCost;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Paints what is pending, as the event loop does before the user sees anything.
void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void PrintCosts(const char* what, const std::vector<TCost>& costs) {
    std::vector<double> wall, cpu;
    for (const TCost& c : costs) {
        wall.push_back(c.wall);
        cpu.push_back(c.cpu);
    }
    std::printf("  %-40s median %7.2f / %7.2f   max %7.2f / %7.2f  (wall / cpu ms, %zu runs)\n", what,
                Median(wall), Median(cpu), *std::max_element(wall.begin(), wall.end()),
                *std::max_element(cpu.begin(), cpu.end()), costs.size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::UseProgramFolderBesideBench();
    QTemporaryDir dir;
    TOptions options(dir.path());
    options.FixDefaults();
    SetOptions(&options);
    TUserList allUsers;
    TUserList unreadUsers;
    SetAllUsers(&allUsers);
    SetUnreadUsers(&unreadUsers);
    TSkin skin;
    skin.LoadIcons();
    SetSkin(&skin);

    // Loading the shipped dictionaries (what turning "SpellCheck" on costs).
    {
        std::vector<TCost> loads;
        for (int run = 0; run < 3; ++run) {
            TSpellChecker speller;
            loads.push_back(
                Measure([&] { speller.Activate(ProgramFolder() + QStringLiteral("Dictionary/")); }));
        }
        std::printf("spell checker\n");
        PrintCosts("loading the Dictionary folder:", loads);
    }

    TCoreControl control;
    std::vector<TCost> opens;
    std::vector<TCost> keys;
    {
        TChatsHost host(&control); // spell checking on: the shipped dictionaries are loaded
        host.Chats()->resize(548, 500);
        for (int run = 0; run < 5; ++run) {
            TUser* contact = control.AddOrUpdateFriend(100 + run, QStringLiteral("Вера Друг"), true);
            for (int i = 0; i < 10000; ++i) {
                auto* m = new TMessage(
                    1700000000 + i,
                    QStringLiteral("Сообщение %1: посмотри www.example.org/page/%1 и напиши :)").arg(i),
                    contact->ID());
                m->SetOutbox(i % 2 == 0);
                m->SetMessageID(run * 100000 + i + 1);
                control.AllMessages.Add(m);
                contact->Messages.Add(m);
            }
            contact->Messages.HistoryCount = 10000;
            auto* data = static_cast<TUserData*>(contact->ChatData.get());
            opens.push_back(Measure([&] {
                data->OpenChat(true);
                Pump();
            }));
            // Typing a sentence with a misspelt word, key by key.
            TfrmMsg* chat = data->Chat();
            const QString sentence = QStringLiteral("Привет, я уже выхажу из дома, буду через десять минут ");
            for (QChar c : sentence) {
                keys.push_back(Measure([&] {
                    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(chat->rveSendText, &press);
                    Pump();
                }));
            }
            if (run == 0)
                std::printf("typed %lld characters, %d views painted\n",
                            (long long)chat->CollectInput().size(), chat->rveHistory->isVisible() ? 1 : 0);
            host.Chats()->ClosePage(chat);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("chat of a contact with 10,000 messages\n");
        PrintCosts("open to first paint:", opens);
        PrintCosts("one keystroke with spell checking:", keys);
        control.ReleaseContacts();
    }
    SetSkin(nullptr);
    SetUnreadUsers(nullptr);
    SetAllUsers(nullptr);
    SetOptions(nullptr);
    return 0;
}
