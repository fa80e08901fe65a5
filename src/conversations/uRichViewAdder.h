#pragma once
// The renderer of a chat view: it keeps everything one conversation shows (messages, the
// contact's statuses, the separator line) in time order and appends to the view only what is
// new: a header line with a state icon and the body for a message, a header and the text for a
// status, a dotted line for the separator; then the smiley pass and the link pass.
//
// A message's icon and body colour change later through UpdateMessageMarks. An object older
// than the newest one makes the next Render draw everything again (keeping the user's distance
// from the bottom).
//
// Long conversations: a full render draws the newest objects (at least 100, and enough to fill
// the screen) at once and the older ones in steps as the user scrolls up; what can be scrolled
// to is the same as if everything had been drawn at once. The passes only look at paragraphs
// that are new or changed since the last Render, with the same result as passing over the
// whole view each time. Older messages filed while older ones still wait to be drawn (pages
// of history) only join those waiting.

#include "conversations/uSmiles.h"
#include "core/uObjectID.h"
#include "images/uSkinIcons.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class TMessage;
class TStatus;
class TUser;
class TRichViewAutoScroll;

// The separator between the messages that were there when a chat window opened and those that
// arrived later; stamped with the window's opening time.
class TRVBreakLine : public TTimedObject {
public:
    explicit TRVBreakLine(TTimeStamp time) : TTimedObject(time) {}
};

// Links one drawn message with its header paragraph.
struct TGUIMessageInfo {
    TMessage* Message = nullptr; // not owned
    int HeaderBlock = 0;         // see TRichViewAdder::HeaderItem
};

// Owns its infos; finds a message's first info.
class TGUIMessageInfoList {
public:
    TGUIMessageInfo* Add(TMessage* message);
    TGUIMessageInfo* Find(const TMessage* message) const;
    void Clear();
    int Count() const { return int(items_.size()); }
    TGUIMessageInfo* At(int index) const { return items_[std::size_t(index)].get(); }

private:
    std::vector<std::unique_ptr<TGUIMessageInfo>> items_;
    QHash<const TMessage*, TGUIMessageInfo*> first_;
};

// State icons of the chat view beyond the skin's list: a message that waits for its next try
// and one the service refused ("Images/Chat/message_waiting.png", "message_failed.png").
enum TChatStateIcon : int {
    ciMessageWaiting = SkinIconCount,
    ciMessageFailed = SkinIconCount + 1,
};

class TRichViewAdder {
public:
    // The view must use the main window's style sheet (FillMainStyleSheet).
    TRichViewAdder(TRichView* view, TUser* contact);
    ~TRichViewAdder();
    TRichViewAdder(const TRichViewAdder&) = delete;
    TRichViewAdder& operator=(const TRichViewAdder&) = delete;

    // The signed-in user's display name for headers of outgoing messages.
    std::function<QString()> OwnName;
    // Off: every Render draws everything at once and passes links over the whole view (the
    // plain algorithm, slow on long conversations; the tests check that both give one result).
    bool Incremental = true;

    // Files an object (message, status or TRVBreakLine) by time; nothing is drawn yet.
    void AddObject(TTimedObject* object);
    // Takes an object out (a sent message the user deleted); the next Render draws everything.
    void RemoveObject(TTimedObject* object);
    // Draws what is new (everything after an out-of-order addition or RenderAll).
    void Render();
    void RenderAll();
    // Empties the view; objects already filed are drawn again only by a full render.
    void ClearView();
    // The message got its server identifier or was read: its icon and body colour follow.
    void UpdateMessageMarks(TMessage* message);

    // The line "Новые сообщения" goes before this message (null: no line). Moving or removing a
    // line that is drawn makes the next Render draw everything again.
    void SetNewMessagesLine(const TMessage* before);
    const TMessage* NewMessagesLine() const { return newLineBefore_; }
    // The line's first paragraph in the view; -1 while it is not drawn.
    int NewMessagesLineBlock() const;
    static QString NewMessagesText() { return QStringLiteral("Новые сообщения"); }

    // --- state, for the chat window and tests
    bool NeedsFullRender() const { return needsFullRender_; }
    int RenderedCount() const { return renderedCount_; }
    int ObjectCount() const { return shown_.Count(); }
    // Objects of the last full render that wait to be drawn until the user scrolls up.
    int PendingCount() const { return pendingTop_; }
    // Renders that emptied the view and drew it again (each lays out everything it draws).
    int FullRenders() const { return fullRenders_; }
    void DrawAllPending();
    const TGUIMessageInfoList& Infos() const { return infos_; }
    // The state-icon item of a drawn message.
    TRVItem HeaderItem(const TGUIMessageInfo& info) const;
    TRichViewSmiles& Smiles() { return smiles_; }
    TRichView* View() const { return view_; }

    // The icon of a message's header.
    static int MessageIcon(const TMessage* message);
    // The hint of a message's state icon at a moment (ms since the epoch): what the outbox does
    // with a message it could not send; empty for any other.
    static QString StateHint(const TMessage* message, qint64 nowMs);
    // The drawn message at a point of the view (its header or its body), if any.
    TMessage* MessageAt(const QPoint& viewportPos) const;
    // What a screen reader says for a header's icon: an outgoing message's state ("Отправляется",
    // "Не прочитано", "Прочитано", "Не отправлено"); nothing for the others.
    static QString MessageIconText(int icon);

private:
    struct TDrawSettings {
        bool showStatuses = true;
        bool grayUnread = true;
        QString contactName;
        QString ownName;
        QString siteHost;
        bool operator==(const TDrawSettings&) const = default;
    };
    // Older objects only were filed before everything drawn, right after a full render, while
    // older ones wait to be drawn anyway: they join those waiting, and the full render that
    // would draw the same again is skipped. Returns whether it was.
    bool AddedToPending();
    TDrawSettings CurrentSettings() const;
    void Draw(TRVWriter& writer, TTimedObject* object, const TDrawSettings& settings, bool byRender);
    void RenderMessage(TRVWriter& writer, TMessage* message, const TDrawSettings& settings, bool byRender);
    void RenderStatus(TRVWriter& writer, TStatus* status, const TDrawSettings& settings);
    int LazySplit() const;
    void DrawPendingChunk(int objects);
    // The height FillTop fills above what shows: two of these.
    int FillHeight() const;
    void FillTop(const TRichViewAutoScroll& scroll);
    void NearTop();
    // One link pass over these paragraphs; returns those it changed.
    std::vector<int> PassLinks(const std::set<int>& blocks);
    void MarkDirty(int block) { dirty_.insert(block - blockBase_); }
    // The message whose header paragraph this is, or whose body holds this paragraph.
    TMessage* MessageOfBlock(int block, bool headerOnly) const;

    QPointer<TRichView> view_;
    TUser* contact_;
    TRVImageList icons_;
    QImage waitingIcon_, failedIcon_;
    int iconList_;
    bool needsFullRender_ = false;
    TObjectIDList shown_; // not owning
    int renderedCount_ = 0;
    TRichViewSmiles smiles_;
    TGUIMessageInfoList infos_;
    // Paragraph numbers are kept relative to blockBase_, which grows as older content is drawn
    // above everything else.
    int blockBase_ = 0;
    int lastBodyStart_ = 0;   // relative; only with hasLastBody_
    bool hasLastBody_ = false; // a message was drawn since the view was emptied
    std::set<int> dirty_;    // relative paragraphs the next link pass must look at
    int pendingTop_ = 0;
    bool fullAsked_ = false; // RenderAll: drawn again whatever was added
    const TTimedObject* firstDrawn_ = nullptr; // at pendingTop_, while something is drawn
    // The object the last full render drew first (before FillTop), and FillHeight then.
    const TTimedObject* firstOfFull_ = nullptr;
    int splitOfFull_ = 0;
    int heightOfFull_ = 0;
    int passesSinceFull_ = 0;
    TDrawSettings fullSettings_;
    // Marks given to messages still waiting to be drawn: they are drawn as the update left them.
    struct TMarks {
        bool plain;
        int icon;
    };
    QHash<const TMessage*, TMarks> marksAtUpdate_;
    bool rendering_ = false;
    int fullRenders_ = 0;
    const TMessage* newLineBefore_ = nullptr;
    int newLineBlock_ = -1;       // relative, like the infos' header blocks
    bool newLineInChunk_ = false; // drawn by the chunk being prepended
};
