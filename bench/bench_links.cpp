// One message full of links or smiley codes, drawn by every view that shows messages: the chat
// view (filed, rendered with its smiley and link passes, painted), the message history window
// (opened on the conversation, drawn, painted) and the plain link pass over a document. Sizes
// 200, 2,000 and 20,000 links (or codes) in one message; wall and CPU milliseconds, and the
// cost per link. Offscreen; prints figures, asserts nothing. Run a Release build:
//     bench/bench_links [--quick]
#include "../tests/control/ControlFixture.h"
#include "BenchSetup.h"
#include "conversations/fHistory.h"
#include "conversations/uRichViewAdder.h"
#include "conversations/uRichViewUtils.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uSkins.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr TTimeStamp T0 = 1700000000;

using bench::Measure;
using bench::TCost;

// Paints what is pending, as the event loop does before the user sees anything.
void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// n web addresses, or n smiley codes, in one line of text.
QString ManyLinks(int n) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("www.site%1.ru ").arg(i);
    return text;
}

QString ManySmileys(int n) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("ура :) ");
    return text;
}

void PrintRow(const char* what, int n, const TCost& c) {
    std::printf("  %-34s %7d %10.1f / %10.1f %10.2f\n", what, n, c.wall, c.cpu, 1000.0 * c.cpu / n);
    std::fflush(stdout);
}

// The chat view: the message filed and rendered (smileys, links), then painted. A view that
// holds earlier messages scrolls already; an empty one gets its scroll bar with the message
// (and Qt lays the view out again at the narrower width).
TCost ChatView(TRVStyle* sheet, const QString& text, int earlier = 0) {
    TUser contact(7);
    contact.FullName = QStringLiteral("Вера Друг");
    std::vector<std::unique_ptr<TMessage>> before;
    TMessage message(T0, text, contact.ID());
    TRichView view(sheet);
    TRichViewAdder adder(&view, &contact);
    adder.OwnName = [] { return QStringLiteral("Я"); };
    view.resize(500, 600);
    view.show();
    for (int i = 0; i < earlier; ++i) {
        before.push_back(
            std::make_unique<TMessage>(T0 - earlier + i, QStringLiteral("Привет, как дела?"), contact.ID()));
        adder.AddObject(before.back().get());
    }
    adder.Render();
    Pump();
    return Measure([&] {
        adder.AddObject(&message);
        adder.Render();
        Pump();
    });
}

// The history window opened on a conversation whose newest message is this one.
TCost HistoryWindow(TRVStyle* sheet, const QString& text) {
    TControlFixture f;
    TUser* peer = f.control->AddOrUpdateFriend(3, QStringLiteral("Вера Друг"), true);
    peer->Messages.BeginUpdate();
    for (int i = 0; i < 20; ++i) {
        auto m = std::make_unique<TMessage>(T0 + i, i == 19 ? text : QStringLiteral("Привет"), 3);
        m->SetMessageID(i + 1);
        f.control->AddMessageTo(std::move(m), peer);
    }
    peer->Messages.EndUpdate();
    peer->Messages.HistoryCount = 20;
    std::unique_ptr<TfrmHistory> window;
    const TCost cost = Measure([&] {
        window = std::make_unique<TfrmHistory>(peer, sheet, [] { return QStringLiteral("Я"); });
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        Pump();
        while (window->Drawing())
            QCoreApplication::processEvents();
    });
    window.reset();
    return cost;
}

// The link pass alone over a document holding the line.
TCost LinkPass(TRVStyle* sheet, const QString& text) {
    TRichView view(sheet);
    view.Document()->Writer().AddText(text, MainMessageText, true);
    return Measure([&] { RefreshLinks(&view, LinkStyleProvider(sheet)); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    bench::UseProgramFolderBesideBench();
    QTemporaryDir dir;
    TOptions options(dir.path());
    options.FixDefaults();
    SetOptions(&options);
    TSkin skin;
    skin.LoadIcons();
    SetSkin(&skin);
    LoadSmileyPackFolder(ProgramFolder() + QStringLiteral("Smiles/Vuvazev"));
    TRVStyle sheet;
    FillMainStyleSheet(sheet);

    std::vector<int> sizes = {200, 2000, 20000};
    if (quick)
        sizes = {200, 2000};
    std::printf("one message of N links or smiley codes     %7s %23s %10s\n", "N", "wall / cpu ms",
                "cpu us/N");
    for (int n : sizes) {
        const QString links = ManyLinks(n);
        PrintRow("link pass over one paragraph:", n, LinkPass(&sheet, links));
        PrintRow("chat view, links:", n, ChatView(&sheet, links));
        PrintRow("chat view of 100 messages, links:", n, ChatView(&sheet, links, 100));
        PrintRow("chat view, smileys:", n, ChatView(&sheet, ManySmileys(n)));
        PrintRow("history window, links:", n, HistoryWindow(&sheet, links));
        PrintRow("history window, smileys:", n, HistoryWindow(&sheet, ManySmileys(n)));
    }
    SetSkin(nullptr);
    SetOptions(nullptr);
    ReleaseSmileyPack();
    return 0;
}
