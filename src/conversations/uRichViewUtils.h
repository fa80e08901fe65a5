#pragma once
// What every read-only view of conversations and statuses shares: the main window's style
// sheet, the link pass (words that look like web or e-mail addresses become link items whose
// tag is their target), the time format of message headers, and the auto-scroll bracket.
//
// Usage by a view that was (re)filled with plain text:
//     RefreshLinks(view, LinkStyleProvider(view->Style()));
// Clicking a link then hands its tag to OpenLink (platform/os/uOpenLink.h).

#include "platform/richtext/uRichView.h"

#include <QDateTime>
#include <QLocale>

#include <functional>
#include <vector>

// --- the main window's style sheet, shared by the chat views, both history windows and the
// news pane.
enum TMainTextStyle : int {
    MainNormalText = 0,  // "Normal text": Tahoma 8, RGB(51, 51, 51)
    MainTwitterName = 1, // "Twitter Name": Tahoma 8, RGB(4, 142, 193)
    MainSmallGray = 2,   // "Font Style": Tahoma 7, RGB(180, 180, 180)
    MainMessageText = 3, // "Message Text": Arial 10, window text
    MainOutboxTitle = 4, // "Outbox Title": Tahoma 8 bold, blue
    MainInboxTitle = 5,  // "Inbox Title": Tahoma 8 bold, red
    MainUnreadText = 6,  // "Font Style": Arial 10, grey (an outgoing message not read yet)
};
enum TMainParaStyle : int {
    MainParagraph = 0,   // "Paragraph Style"
    MainCentered = 1,    // "Centered"
    MainMessageHead = 2, // "Message Head": 4 pixels of space before
};
// Appends the styles above to an empty sheet.
void FillMainStyleSheet(TRVStyle& sheet);

// --- links
// A link style provider takes a text style and a to-link flag and returns the style's link
// counterpart (to-link) or plain counterpart; equal styles are found again, new ones appended.
using TLinkStyleProvider = std::function<int(int style, bool toLink)>;
// The main window's rules: a link copy of a style has the link flag, the colour RGB(4, 142, 193),
// an underline while hovered and the hand cursor; a plain copy has none of these and the
// window-text colour.
TLinkStyleProvider LinkStyleProvider(TRVStyle* sheet);

// Whether a character ends a word in the link scan. Some characters always do; brackets and
// the full stop only when their flags say so; the space is tested apart.
bool IsLinkDelimiter(QChar c, bool openBrackets, bool closeBrackets, bool dot);
// 1-based position, among count characters from start, of the first space or delimiter (all
// flags off); 0 when there is none.
int FindWordEnd(const QString& text, int start, int count);
bool IsWebAddress(const QString& word);
bool IsEmailAddress(const QString& word);
// A link's target: the word, or "mailto:" + the word for an e-mail address. A mail target
// never keeps a query: it ends before the first "?".
QString LinkTarget(const QString& word);

struct TLinkPiece {
    int Start = 0;
    int Length = 0;
    bool Link = false;
};
// The scan of one text item: the item split into plain and link pieces; empty when it holds
// no link. Words end at a space or a delimiter, except that a word starting with a scheme
// ("http://", "mailto:" …) runs on past colons, so an address with a scheme is one word.
std::vector<TLinkPiece> FindLinkPieces(const QString& text);

// Turn every link item of blocks first..last (-1: to the end) back into plain text; returns
// whether anything changed.
bool ClearLinks(TRVDocument& doc, bool clearTags, const TLinkStyleProvider& provider, int firstBlock = 0,
                int lastBlock = -1);
// Split the text items of blocks first..last into plain and link pieces; returns whether
// anything changed.
bool ScanLinks(TRVDocument& doc, bool setTags, const TLinkStyleProvider& provider, int firstBlock = 0,
               int lastBlock = -1);
// After new content: the caret goes to the start (the selection is dropped), every link is
// cleared and found again in the whole document.
void RefreshLinks(TRichView* view, const TLinkStyleProvider& provider);
// ClearLinks and ScanLinks on one paragraph; returns whether its items are now different
// (false: the paragraph was already as the pass leaves it).
bool RefreshBlockLinks(TRVDocument& doc, const QTextBlock& block, const TLinkStyleProvider& provider);

// --- message headers
// "(hh:nn:ss d/mm/yyyy)" with the locale's time and date separators in place of ":" and "/".
QString MessageTimeText(const QDateTime& time, const QLocale& locale = QLocale());
// A message header's text: " name (time)", the name inside a direction isolate so that nothing
// in it can change how the time reads.
QString MessageHeaderText(const QString& name, const QDateTime& time);

// --- scrolling
// Brackets one update of a view: the vertical-scroll handler is detached meanwhile; at the end
// the view keeps its distance from the bottom (a view at the bottom stays there). Nothing is
// painted before the bracket ends (see TRichView::BeginUpdate).
class TRichViewAutoScroll {
public:
    explicit TRichViewAutoScroll(TRichView* view);
    ~TRichViewAutoScroll();
    TRichViewAutoScroll(const TRichViewAutoScroll&) = delete;
    TRichViewAutoScroll& operator=(const TRichViewAutoScroll&) = delete;

    // Scroll maximum minus scroll position when the bracket began.
    int Distance() const { return distance_; }
    // Lays the view out, restores the distance, re-attaches the handler (the destructor does it
    // when End was not called).
    void End();

private:
    TRichView* view_;
    std::function<void(TRichView*)> handler_;
    int distance_;
    bool ended_ = false;
};
