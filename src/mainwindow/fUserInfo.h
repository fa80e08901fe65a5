#pragma once
// The profile card shown beside the contact list for the contact under the mouse: the large
// photo, the name, the latest status, phones and university, a button to the contact's page on
// the site and one that opens the chat. The card appears 400 ms after the mouse rests on a
// contact, fades in and out, glides to the hovered row and follows the mouse from row to row;
// it stays while the mouse is over it. It never takes the focus.
//
// One timer of 10 ms drives everything: the show delay (40 ticks), the glide (a tenth of the
// remaining distance per tick, top and height) and the fade (20 steps each way).

#include "core/uUserCore.h"
#include "mainwindow/uBuddyList.h"
#include "service/uCallbackHttp.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMovie;
class QTimer;
class QToolButton;
class TCoreControl;
class TRVStyle;
class TRichView;

class TfrmUserInfo : public QWidget, public TContactCard {
    Q_OBJECT
public:
    static constexpr int CardWidthPx = 345;
    static constexpr int CardHeightPx = 229;
    static constexpr int HeaderHeight = 24;
    static constexpr int PhotoWidth = 100;
    static constexpr int TickMs = 10;
    static constexpr int ShowDelayTicks = 40;
    static constexpr int FadeSteps = 20;
    // A photo file younger than this is shown without asking the service again.
    static constexpr qint64 PhotoFreshSeconds = 2 * 24 * 60 * 60;

    // Text styles of the information view.
    enum TInfoStyle { isNormalText = 0, isBlueCaption = 1, isGrayLittleText = 2, isNormalGrayText = 3 };

    // Sends the profile request for a uid (the service client's "execute" of the profile code).
    using TProfileRequester = std::function<THttpReq*(qint32 uid)>;

    // The controller files the statuses the answers bring (may be null: statuses are then left alone).
    TfrmUserInfo(TCoreControl* control, TProfileRequester requestProfile, QWidget* parent = nullptr);
    ~TfrmUserInfo() override;

    // --- controls
    QWidget* pnlHeader;
    QToolButton* btnHref;
    QToolButton* btnMessage;
    QLabel* imgPhoto;
    TRichView* rveInfo;

    // The message button: opens the chat with the shown contact.
    std::function<void(TUser*)> OnOpenChat;

    // --- what the contact list asks (TContactCard)
    int CardWidth() const override { return width(); }
    // Sets the left edge and the target top, then hovers the contact.
    void ShowCard(TUser* contact, const QPoint& topLeft) override;
    void HideCard() override { Hover(nullptr); }

    // The hot row changed to a contact (or to none).
    void Hover(TUser* contact);
    // The first target after hiding is jumped to; later ones are glided to. Either keeps the
    // card inside the screen.
    void SetTargetTop(int y);
    void SetTargetHeight(int h);
    // One 10 ms step of the delay, the glide and the fade (the timer calls it; tests too).
    void Tick();
    // Reads an answer of the profile request; an answer of any request but the pending one is
    // ignored. Public for the request's completion and for tests.
    void ReadProfileAnswer(THttpReq* request, const QByteArray& body);
    // A photo download ended in this file (tests call it without a download).
    void PhotoDownloaded(const QString& fileName);
    // The link button: the shown contact's page on the site.
    void OpenContactPage();
    // The message button.
    void OpenChat();

    // --- state (for the main window and tests)
    TUser* ShownContact() const;
    TUser* HoveredContact() const;
    int ShowDelay() const { return delay_; }
    int TargetTop() const { return targetTop_; }
    int TargetHeight() const { return targetHeight_; }
    int FadeStep() const { return fadeStep_; }
    bool LoadingShown() const { return loadingShown_; }
    // The loading animation (it plays only while the card is shown).
    const QMovie* LoadingMovie() const { return loading_; }
    bool TimerRunning() const;
    THttpReq* PendingRequest() const { return pending_.data(); }
    THTTPFileQueue& PhotoQueue() const { return *photoQueue_; }
    const TUserFullInfo& Info() const { return info_; }
    // The bottom of the screen the card stays above (screen coordinates, exclusive).
    int ScreenBottom() const;

    // Whether a photo file exists and was written less than two days before now.
    static bool PhotoIsFresh(const QString& fileName, const QDateTime& now = QDateTime::currentDateTime());
    // The "Вуз:" value: the university's name, with '09 for a graduation in 2009.
    static QString UniversityText(const TUserFullInfo& info);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SwitchTo(TUser* contact);
    void SendProfileRequest(qint32 uid);
    void RecordStatus(const QJsonValue& status);
    void Render();
    void ShowLoading();
    // Loads the file into the photo area (scaled to 100 pixels wide); false when it does not load.
    bool LoadPhoto(const QString& fileName);
    void ShowNoPhoto();
    void QueuePhotoDownload(const QString& url, const QString& fileName);
    void RecomputeHeight();
    void ShowNow();
    void HideNow();
    bool MouseInside() const;
    void UpdateTimer();
    void LayoutControls();

    TCoreControl* control_;
    TProfileRequester requestProfile_;
    std::unique_ptr<TRVStyle> style_;
    std::unique_ptr<THTTPFileQueue> photoQueue_;
    QMovie* loading_ = nullptr;
    QTimer* timer_ = nullptr;

    // Contacts are kept by uid: a contact released while the card shows it is simply gone.
    qint32 shownUid_ = 0;
    qint32 hoveredUid_ = 0;
    QString photoFile_; // the shown contact's photo file
    int delay_ = -1;
    std::optional<int> targetLeft_; // the left edge beside the list, once the list gave one
    int targetTop_ = -1;
    int targetHeight_ = -1;
    int fadeStep_ = 0;
    int photoHeight_ = 64;
    bool loadingShown_ = false;
    QPointer<THttpReq> pending_;
    TUserFullInfo info_;
};
