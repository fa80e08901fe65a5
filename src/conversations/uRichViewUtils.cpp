#include "conversations/uRichViewUtils.h"

#include "core/uDirectionIsolate.h"
#include "images/uFonts.h"

void FillMainStyleSheet(TRVStyle& sheet) {
    const QString arial = QStringLiteral("Arial");
    sheet.AddTextStyle({QStringLiteral("Normal text"), TahomaFont(8), WinColor(3355443)});
    sheet.AddTextStyle({QStringLiteral("Twitter Name"), TahomaFont(8), QColor(4, 142, 193)});
    sheet.AddTextStyle({QStringLiteral("Font Style"), TahomaFont(7), QColor(180, 180, 180)});
    sheet.AddTextStyle({QStringLiteral("Message Text"), QFont(arial, 10), QColor()});
    sheet.AddTextStyle({QStringLiteral("Outbox Title"), TahomaFont(8, true), QColor(0, 0, 255)});
    sheet.AddTextStyle({QStringLiteral("Inbox Title"), TahomaFont(8, true), QColor(255, 0, 0)});
    sheet.AddTextStyle({QStringLiteral("Font Style"), QFont(arial, 10), QColor(128, 128, 128)});
    sheet.AddParaStyle({QStringLiteral("Paragraph Style")});
    sheet.AddParaStyle({QStringLiteral("Centered"), Qt::AlignHCenter});
    sheet.AddParaStyle({QStringLiteral("Message Head"), Qt::AlignLeft, 4});
}

TLinkStyleProvider LinkStyleProvider(TRVStyle* sheet) {
    return [sheet](int style, bool toLink) {
        TRVTextStyle copy = sheet->TextStyle(style);
        if (toLink) {
            copy.Link = true;
            copy.HoverUnderline = true;
            copy.Color = WinColor(12684804);
            copy.Cursor = Qt::PointingHandCursor;
        } else {
            copy.Link = false;
            copy.HoverUnderline = false;
            copy.Font.setUnderline(false);
            copy.Color = QColor();
            copy.Cursor = Qt::IBeamCursor;
        }
        return sheet->TextStyleIndex(copy);
    };
}

// --- the link scan

bool IsLinkDelimiter(QChar c, bool openBrackets, bool closeBrackets, bool dot) {
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u',':
    case u':':
    case u';':
    case u'<':
    case u'>':
    case u'[':
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
        return true;
    case u'(':
    case u'{':
        return openBrackets;
    case u')':
    case u']':
        return closeBrackets;
    case u'.':
        return dot;
    default:
        return false;
    }
}

int FindWordEnd(const QString& text, int start, int count) {
    const int end = qMin(int(text.size()), start + count);
    for (int i = qMax(0, start); i < end; ++i)
        if (text[i] == u' ' || IsLinkDelimiter(text[i], false, false, false))
            return i - start + 1;
    return 0;
}

namespace {

// The web prefixes; the first nine are schemes, which hold a colon.
constexpr QLatin1StringView WebPrefixes[] = {
    QLatin1StringView("http://"),   QLatin1StringView("ftp://"),  QLatin1StringView("file://"),
    QLatin1StringView("gopher://"), QLatin1StringView("mailto:"), QLatin1StringView("https://"),
    QLatin1StringView("news:"),     QLatin1StringView("telnet:"), QLatin1StringView("wais:"),
    QLatin1StringView("www."),      QLatin1StringView("ftp.")};
constexpr int SchemeCount = 9;

// The length of the scheme prefix the text starts with at i, compared in lower case as words
// are; 0 when none.
int SchemeAt(const QString& t, int i) {
    // Every scheme starts with one of these letters, and no other character lowers to them:
    // most words are passed over without lowering anything.
    if (i >= t.size() || !QLatin1StringView("fgmhntwFGMHNTW").contains(t[i]))
        return 0;
    const QString lower = t.mid(i, 9).toLower();
    for (int k = 0; k < SchemeCount; ++k)
        if (lower.startsWith(WebPrefixes[k]))
            return int(WebPrefixes[k].size());
    return 0;
}

// Where a word that starts with a scheme ends: at the first space or delimiter after the
// scheme. Colons do not end it there (a port, a path), so the whole address is one word.
int SchemeWordEnd(const QString& t, int from, int end) {
    for (int i = from; i < end; ++i)
        if (t[i] == u' ' || (t[i] != u':' && IsLinkDelimiter(t[i], false, false, false)))
            return i;
    return end;
}

bool StartsWithMailto(const QString& word) {
    return word.left(7).toLower() == WebPrefixes[4];
}

} // namespace

bool IsWebAddress(const QString& word) {
    const QString lower = word.toLower();
    for (const QLatin1StringView prefix : WebPrefixes)
        if (lower.size() > prefix.size() && lower.startsWith(prefix))
            return true;
    return false;
}

bool IsEmailAddress(const QString& word) {
    const qsizetype at = word.indexOf(u'@');
    return at >= 0 && at < word.lastIndexOf(u'.');
}

QString LinkTarget(const QString& word) {
    // Nothing from a "?" on reaches a mail program: some of them attach the files a query names.
    if (IsEmailAddress(word) && !IsWebAddress(word))
        return QStringLiteral("mailto:") + word.section(u'?', 0, 0);
    if (StartsWithMailto(word))
        return word.section(u'?', 0, 0);
    return word;
}

std::vector<TLinkPiece> FindLinkPieces(const QString& t) {
    std::vector<TLinkPiece> pieces;
    const int length = int(t.size());
    int i = 0; // current index
    int e = 0; // where the next plain piece starts
    while (i < length) {
        const int rest = length - i;
        if (IsLinkDelimiter(t[i], true, true, false)) {
            ++i;
            continue;
        }
        int n = FindWordEnd(t, i, rest);
        if (n == 1) { // a space
            ++i;
            continue;
        }
        if (n == 0)
            n = rest + 1;
        // A word that starts with a scheme and is longer than it is one word up to the next
        // space or delimiter, so that "http://…" and "mailto:…" can become links.
        if (const int scheme = SchemeAt(t, i); scheme > 0) {
            const int end = SchemeWordEnd(t, i + scheme, length);
            if (end - i > scheme)
                n = end - i + 1;
        }
        int wordLength = n - 1;
        // Trailing trim, once; the cut character is looked at again in the next pass.
        const QStringView whole(t.constData() + i, wordLength);
        const QChar z = whole.back();
        const bool lose = IsLinkDelimiter(z, true, false, true) || (z == u')' && !whole.contains(u'(')) ||
                          (z == u'}' && !whole.contains(u'{')) || (z == u']' && !whole.contains(u'['));
        if (lose) {
            if (wordLength == 1) {
                ++i;
                continue;
            }
            --wordLength;
        }
        const QString word = t.mid(i, wordLength);
        if (word.contains(u'.') && (IsWebAddress(word) || IsEmailAddress(word))) {
            if (i > e)
                pieces.push_back({e, i - e, false});
            pieces.push_back({i, wordLength, true});
            i += wordLength;
            e = i;
        } else {
            i += wordLength;
        }
    }
    if (!pieces.empty() && e < length)
        pieces.push_back({e, length - e, false});
    return pieces;
}

// --- the passes over a document

namespace {

// The blocks first..last (-1: to the end) as one edit, so that the layout follows once.
template <typename Fn> void ForEachBlock(TRVDocument& doc, int firstBlock, int lastBlock, Fn fn) {
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    for (QTextBlock b = doc.findBlockByNumber(qMax(0, firstBlock)); b.isValid(); b = b.next()) {
        if (lastBlock >= 0 && b.blockNumber() > lastBlock)
            break;
        fn(b);
    }
    edit.endEditBlock();
}

bool ClearBlockLinks(TRVDocument& doc, const QTextBlock& block, bool clearTags, const TLinkStyleProvider& provider) {
    bool changed = false;
    for (const TRVItem& item : doc.BlockItems(block)) {
        if (!item.IsText() || item.Length == 0 || !doc.Style()->TextStyle(item.Style).Link)
            continue;
        const int plain = provider(item.Style, false);
        if (plain == item.Style)
            continue;
        doc.SetTextStyle(item.Position, item.Length, plain, clearTags ? QString() : item.Tag);
        changed = true;
    }
    return changed;
}

bool ScanBlockLinks(TRVDocument& doc, const QTextBlock& block, bool setTags, const TLinkStyleProvider& provider) {
    bool changed = false;
    // Restyling keeps every position, so the items read first stay valid.
    for (const TRVItem& item : doc.BlockItems(block)) {
        if (!item.IsText() || item.Length == 0)
            continue;
        const std::vector<TLinkPiece> pieces = FindLinkPieces(item.Text);
        if (pieces.empty())
            continue;
        const int linkStyle = provider(item.Style, true);
        if (linkStyle == item.Style)
            continue;
        for (const TLinkPiece& piece : pieces) {
            if (!piece.Link)
                continue;
            const QString tag =
                setTags && doc.KeepTags ? LinkTarget(item.Text.mid(piece.Start, piece.Length)) : item.Tag;
            doc.SetTextStyle(item.Position + piece.Start, piece.Length, linkStyle, tag);
        }
        changed = true;
    }
    return changed;
}

// A text run of a paragraph: what one text item is made of.
struct TRun {
    int position;
    int length;
    int style;
    QString tag;
    QString text;
};

// Appends a run, joining it to the previous one when both look alike and touch.
void AppendRun(std::vector<TRun>& runs, TRun run) {
    if (!runs.empty()) {
        TRun& last = runs.back();
        if (last.position + last.length == run.position && last.style == run.style && last.tag == run.tag) {
            last.length += run.length;
            last.text += run.text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

// What ClearLinks (clearing tags) and then ScanLinks (setting tags) make of a paragraph's text
// runs, worked out without touching the document. Runs never join across a picture or bullet.
std::vector<TRun> PassedRuns(const TRVDocument& doc, const std::vector<TRVItem>& items,
                             const TLinkStyleProvider& provider) {
    std::vector<TRun> cleared;
    for (const TRVItem& item : items) {
        if (!item.IsText() || item.Length == 0)
            continue;
        TRun run{item.Position, item.Length, item.Style, item.Tag, item.Text};
        if (doc.Style()->TextStyle(item.Style).Link) {
            const int plain = provider(item.Style, false);
            if (plain != item.Style) {
                run.style = plain;
                run.tag.clear();
            }
        }
        AppendRun(cleared, std::move(run));
    }
    std::vector<TRun> passed;
    for (const TRun& run : cleared) {
        const std::vector<TLinkPiece> pieces = FindLinkPieces(run.text);
        const int linkStyle = pieces.empty() ? run.style : provider(run.style, true);
        if (linkStyle == run.style) {
            AppendRun(passed, run);
            continue;
        }
        for (const TLinkPiece& piece : pieces) {
            const QString text = run.text.mid(piece.Start, piece.Length);
            const QString tag = !piece.Link ? run.tag : doc.KeepTags ? LinkTarget(text) : run.tag;
            AppendRun(passed, {run.position + piece.Start, piece.Length, piece.Link ? linkStyle : run.style, tag, text});
        }
    }
    return passed;
}

} // namespace

bool ClearLinks(TRVDocument& doc, bool clearTags, const TLinkStyleProvider& provider, int firstBlock, int lastBlock) {
    bool changed = false;
    ForEachBlock(doc, firstBlock, lastBlock,
                 [&](const QTextBlock& b) { changed = ClearBlockLinks(doc, b, clearTags, provider) || changed; });
    return changed;
}

bool ScanLinks(TRVDocument& doc, bool setTags, const TLinkStyleProvider& provider, int firstBlock, int lastBlock) {
    bool changed = false;
    ForEachBlock(doc, firstBlock, lastBlock,
                 [&](const QTextBlock& b) { changed = ScanBlockLinks(doc, b, setTags, provider) || changed; });
    return changed;
}

bool RefreshBlockLinks(TRVDocument& doc, const QTextBlock& block, const TLinkStyleProvider& provider) {
    // The pass is worked out first and written only where it changes something: a paragraph
    // that is already as the pass leaves it costs no edit (and no layout).
    const std::vector<TRVItem> items = doc.BlockItems(block);
    std::vector<TRun> current;
    for (const TRVItem& item : items)
        if (item.IsText() && item.Length > 0)
            current.push_back({item.Position, item.Length, item.Style, item.Tag, QString()});
    const std::vector<TRun> passed = PassedRuns(doc, items, provider);
    bool same = passed.size() == current.size();
    for (std::size_t i = 0; same && i < passed.size(); ++i)
        same = passed[i].position == current[i].position && passed[i].length == current[i].length &&
               passed[i].style == current[i].style && passed[i].tag == current[i].tag;
    if (same)
        return false;
    // Runs that are items already stay as they are: restyling them would change nothing, and a
    // paragraph of thousands of links would cost as many edits again.
    std::size_t next = 0;
    for (const TRun& run : passed) {
        while (next < current.size() && current[next].position < run.position)
            ++next;
        if (next < current.size() && current[next].position == run.position &&
            current[next].length == run.length && current[next].style == run.style &&
            current[next].tag == run.tag)
            continue;
        doc.SetTextStyle(run.position, run.length, run.style, run.tag);
    }
    return true;
}

void RefreshLinks(TRichView* view, const TLinkStyleProvider& provider) {
    view->MoveCaret(0);
    TRVDocument& doc = *view->Document();
    bool changed = ClearLinks(doc, true, provider);
    changed = ScanLinks(doc, true, provider) || changed;
    if (changed && !view->Updating())
        view->Format();
}

// --- message headers

namespace {

// The first character of a format that is not part of a field or a quote.
QChar SeparatorIn(const QString& format, QChar fallback) {
    for (const QChar c : format)
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    return fallback;
}

} // namespace

QString MessageTimeText(const QDateTime& time, const QLocale& locale) {
    const QChar t = SeparatorIn(locale.timeFormat(QLocale::ShortFormat), u':');
    const QChar d = SeparatorIn(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QDate date = time.date();
    const QTime clock = time.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("(") + two(clock.hour()) + t + two(clock.minute()) + t + two(clock.second()) +
           u' ' + QString::number(date.day()) + d + two(date.month()) + d + QString::number(date.year()) +
           QStringLiteral(")");
}

QString MessageHeaderText(const QString& name, const QDateTime& time) {
    return u' ' + Isolated(name) + u' ' + MessageTimeText(time);
}

// --- auto-scroll bracket

TRichViewAutoScroll::TRichViewAutoScroll(TRichView* view) : view_(view) {
    handler_ = std::move(view_->OnVScroll);
    view_->OnVScroll = nullptr;
    distance_ = view_->VScrollMax() - view_->VScrollPos();
}

TRichViewAutoScroll::~TRichViewAutoScroll() {
    End();
}

void TRichViewAutoScroll::End() {
    if (ended_)
        return;
    ended_ = true;
    view_->Format();
    view_->SetVScrollPos(view_->VScrollMax() - distance_);
    view_->OnVScroll = std::move(handler_);
}
