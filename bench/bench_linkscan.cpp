// The link scan of one text item: the cost per character of finding web and mail links in a
// message with 1, 10 and 100 links (addresses with and without a scheme, mail addresses, words
// between them), and in hostile texts that are nothing but scheme prefixes, colons or one
// endless address. Prints figures, asserts nothing; run a Release build:  bench/bench_linkscan
#include "conversations/uRichViewUtils.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A message holding this many links among ordinary words.
QString Message(int links) {
    static const char* const words[] = {"смотри", "вот", "тут", "и", "ещё", "пиши", "на"};
    static const char* const addresses[] = {"https://vk.com/video1_704", "www.example.org/page(2)",
                                            "ivan@mail.ru", "http://127.0.0.1:8080/photo1_5",
                                            "mailto:anna@example.com?subject=x"};
    QString text;
    for (int i = 0; i < links; ++i) {
        text += QString::fromUtf8(words[i % 7]) + u' ' + QString::fromUtf8(words[(i + 3) % 7]) + u' ';
        text += QLatin1String(addresses[i % 5]);
        text += i % 3 == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
    }
    return text;
}

// Nanoseconds per character of scanning the text, the median of several runs.
double NsPerChar(const QString& text, int* links) {
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        QElapsedTimer clock;
        clock.start();
        int rounds = 0;
        int found = 0;
        do {
            found = 0;
            for (const TLinkPiece& piece : FindLinkPieces(text))
                found += piece.Link ? 1 : 0;
            ++rounds;
        } while (clock.nsecsElapsed() < 20'000'000);
        runs.push_back(double(clock.nsecsElapsed()) / rounds / std::max<qsizetype>(1, text.size()));
        *links = found;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void Row(const char* what, const QString& text) {
    int links = 0;
    const double ns = NsPerChar(text, &links);
    std::printf("%-44s %9lld chars %6d links %8.1f ns/char %10.3f ms\n", what, (long long)text.size(), links,
                ns, ns * double(text.size()) / 1e6);
}

} // namespace

int main() {
    std::printf("link scan of one text item (median of 9 runs)\n");
    for (int links : {1, 10, 100})
        Row(qPrintable(QStringLiteral("message with %1 links").arg(links)), Message(links));
    for (int n : {1000, 10000, 100000}) {
        Row(qPrintable(QStringLiteral("hostile: %1 x \"http://\"").arg(n)),
            QStringLiteral("http://").repeated(n));
        Row(qPrintable(QStringLiteral("hostile: %1 x \"a:\"").arg(n)), QStringLiteral("a:").repeated(n));
        Row(qPrintable(QStringLiteral("hostile: one address of %1 x \"a.b/\"").arg(n)),
            QStringLiteral("https://") + QStringLiteral("a.b/").repeated(n));
    }
    return 0;
}
