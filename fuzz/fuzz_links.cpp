// The link scan of arbitrary text (bytes read as UTF-16): the pieces must cover the text in
// order without gaps, link pieces must be addresses, and a document pass must give the same
// pieces and change no character. Fonts come into play: run it with
// LSAN_OPTIONS=suppressions=scripts/lsan.supp (fontconfig keeps caches for the process).
#include "conversations/uRichViewUtils.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "fuzz_links";
    static char* argv[] = {arg0, nullptr};
    static const bool platform = qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's font caches stay reachable and are not reported as leaks at exit.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    static TRVStyle sheet;
    if (sheet.TextStyleCount() == 0)
        FillMainStyleSheet(sheet);
    (void)platform;
    (void)app;

    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const std::vector<TLinkPiece> pieces = FindLinkPieces(text);
    int covered = 0;
    for (const TLinkPiece& p : pieces) {
        if (p.Start != covered || p.Length <= 0)
            std::abort();
        const QString piece = text.mid(p.Start, p.Length);
        if (p.Link && (!piece.contains(u'.') || !(IsWebAddress(piece) || IsEmailAddress(piece))))
            std::abort();
        covered += p.Length;
    }
    if (!pieces.empty() && covered != text.size())
        std::abort();

    // The same text in a document: the pass keeps the characters (line breaks became spaces).
    TRVDocument doc(&sheet);
    const QString line = RVPlainLine(text);
    doc.Writer().AddText(line, MainMessageText, true);
    const TLinkStyleProvider provider = LinkStyleProvider(&sheet);
    ScanLinks(doc, true, provider);
    const std::vector<TRVItem> items = doc.Items();
    QString again;
    for (const TRVItem& item : items)
        again += item.Text;
    if (again != line)
        std::abort();
    ClearLinks(doc, true, provider);
    for (const TRVItem& item : doc.Items())
        if (sheet.TextStyle(item.Style).Link)
            std::abort();
    return 0;
}
