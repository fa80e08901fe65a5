/*
 * Runs a frameless profile card for the contact list: it waits out a delay, fades in, glides
 * beside the hovered row and shows a contact's text and photo. The list gives a position and a
 * contact; from then on Tick steps the window towards the target fields and hides it once it has
 * faded. Switching contact puts up the name at once and sends a request, whose answer passes
 * through ReadProfileAnswer to the text, the height and the photo. Contacts are kept as uids and
 * looked up again when needed, and pending_ marks the one request whose answer still counts.
 */
#include "fUserInfo.h"

#include "control/uCoreControl.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uFonts.h"
#include "images/uImage.h"
#include "images/uSkins.h"
#include "platform/os/uOpenLink.h"
#include "platform/richtext/uRichView.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uTextUtils.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScreen>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {
const QColor kBorder(153, 222, 253);
const QColor kLine(200, 200, 200);
constexpr int kLabelCellWidth = 80;
constexpr int kMinPhotoHeight = 64;
// The photo covers x 1 to 100, so text starting at 106 leaves a gap of five pixels.
constexpr int kInfoLeft = TfrmUserInfo::PhotoWidth + 6;
constexpr int kInfoTop = TfrmUserInfo::HeaderHeight + 4;
constexpr int kPhotoTop = TfrmUserInfo::HeaderHeight + 5;

QIcon SkinIcon(int index) { return Skin() ? Skin()->Icon(index) : QIcon(); }

TRVTextStyle InfoStyle(const QString& name, int points, const QColor& color) {
    TRVTextStyle style;
    style.Name = name;
    style.Font = TahomaFont(points);
    style.Color = color;
    style.Cursor = Qt::ArrowCursor;
    return style;
}

// A tenth of the distance left, but at least a pixel: a tenth alone would stop up to four
// pixels short of the row (or of the height the content needs).
int GlideStep(int distance) {
    // A distance of 37 gives a step of 4; a distance of 3 rounds to 0 and becomes 1, and -3
    // becomes -1. Only a distance of 0 gives 0, so the glide ends exactly on its target and then
    // rests.
    const int step = qRound(distance / 10.0);
    return step != 0 || distance == 0 ? step : (distance > 0 ? 1 : -1);
}

// A uid in an answer: a number, or digits in a string.
qint64 UidOf(const QJsonValue& value) {
    if (value.isDouble())
        return qint64(value.toDouble());
    // A missing uid has an empty string here, so the conversion fails and -1 comes back, as it
    // does for text that is not a whole number.
    bool ok = false;
    const qint64 uid = value.toString().toLongLong(&ok);
    return ok ? uid : -1;
}
} // namespace

// The timer is created stopped, and UpdateTimer starts it once a contact is hovered.
// requestProfile may be empty: no request is then sent, and the card shows the name with a fresh
// photo from disk or the loading animation.
TfrmUserInfo::TfrmUserInfo(TCoreControl* control, TProfileRequester requestProfile, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      control_(control), requestProfile_(std::move(requestProfile)), style_(std::make_unique<TRVStyle>()),
      photoQueue_(std::make_unique<THTTPFileQueue>()) {
    setObjectName(QStringLiteral("HoverCard"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(WindowFont());
    setAccessibleName(QStringLiteral("Профиль"));
    resize(CardWidthPx, CardHeightPx);
    setMinimumHeight(50);
    setWindowOpacity(0.0);

    // Added in the order of TInfoStyle, whose values 0 to 3 pick these styles when text is
    // written. A style put in between would shift the later ones, so the enum has to change with
    // this list.
    style_->AddTextStyle(InfoStyle(QStringLiteral("Normal text"), 8, QColor(51, 51, 51)));
    style_->AddTextStyle(InfoStyle(QStringLiteral("Blue Caption"), 8, QColor(4, 142, 193)));
    style_->AddTextStyle(InfoStyle(QStringLiteral("Gray Little Text"), 7, QColor(180, 180, 180)));
    style_->AddTextStyle(InfoStyle(QStringLiteral("Normal Gray Text"), 8, QColor(128, 128, 128)));

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    const QPixmap tile(ProgramFolder() + QStringLiteral("Images/Profile/header.png"));
    if (!tile.isNull()) {
        QPalette pal = pnlHeader->palette();
        pal.setBrush(QPalette::Window, QBrush(tile));
        pnlHeader->setPalette(pal);
        pnlHeader->setAutoFillBackground(true);
    }

    btnHref = new QToolButton(pnlHeader);
    btnHref->setObjectName(QStringLiteral("btnHref"));
    btnHref->setIcon(SkinIcon(siHref));
    btnHref->setAutoRaise(true);
    btnHref->setFocusPolicy(Qt::NoFocus);
    btnHref->setCursor(Qt::PointingHandCursor);
    btnHref->setAccessibleName(QStringLiteral("Страница на сайте"));
    btnHref->setGeometry(2, 1, 22, 22);
    connect(btnHref, &QToolButton::clicked, this, &TfrmUserInfo::OpenContactPage);

    btnMessage = new QToolButton(pnlHeader);
    btnMessage->setObjectName(QStringLiteral("btnMessage"));
    btnMessage->setText(QStringLiteral("Написать сообщение"));
    btnMessage->setIcon(SkinIcon(siMessageBlue));
    btnMessage->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnMessage->setAutoRaise(true);
    btnMessage->setFocusPolicy(Qt::NoFocus);
    btnMessage->setCursor(Qt::PointingHandCursor);
    btnMessage->setAccessibleName(btnMessage->text());
    btnMessage->setGeometry(26, 1, btnMessage->fontMetrics().horizontalAdvance(btnMessage->text()) + 40, 22);
    connect(btnMessage, &QToolButton::clicked, this, &TfrmUserInfo::OpenChat);

    imgPhoto = new QLabel(this);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    loading_ = new QMovie(ProgramFolder() + QStringLiteral("Images/Profile/loading.gif"), QByteArray(), this);
    // Its frames are kept after the first round, so the file is read once, not once a round.
    loading_->setCacheMode(QMovie::CacheAll);

    rveInfo = new TRichView(style_.get(), this);
    rveInfo->setObjectName(QStringLiteral("rveInfo"));
    rveInfo->setAccessibleName(QStringLiteral("Сведения о контакте"));
    rveInfo->setFrameShape(QFrame::NoFrame);
    rveInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rveInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rveInfo->setFocusPolicy(Qt::NoFocus);
    rveInfo->SetBackground(Qt::white);
    // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
    // made by hand, now that the controls exist.
    LayoutControls();
    ShowLoading();

    timer_ = new QTimer(this);
    timer_->setInterval(TickMs);
    connect(timer_, &QTimer::timeout, this, &TfrmUserInfo::Tick);
}

TfrmUserInfo::~TfrmUserInfo() {
    // The service client may outlive the card: its answer must not find the card.
    if (pending_ && !pending_->IsRunning())
        delete pending_.data();
}

// --- the list's side

void TfrmUserInfo::ShowCard(TUser* contact, const QPoint& topLeft) {
    targetLeft_ = topLeft.x();
    // The left edge moves before the top is set, because SetTargetTop keeps the card above
    // ScreenBottom, which finds the screen from x(). The left edge is never glided to.
    move(topLeft.x(), y());
    SetTargetTop(topLeft.y());
    Hover(contact);
}

// A visible card changes its content at once; a hidden one starts the delay afresh, so moving from
// row to row without resting keeps it hidden. Null cancels a pending show with -1 and leaves a
// visible card to fade out in Tick.
void TfrmUserInfo::Hover(TUser* contact) {
    hoveredUid_ = contact ? contact->ID() : 0;
    if (contact && isVisible())
        SwitchTo(contact);
    else
        delay_ = contact ? ShowDelayTicks : -1;
    UpdateTimer();
}

// Looks for the screen under the card's left edge at the target top, or at y() while there is no
// target. A point outside all screens falls back to the widget's own screen, then the primary one.
// With no screen at all, INT_MAX means that no position is ever too low.
int TfrmUserInfo::ScreenBottom() const {
    const QScreen* s = QGuiApplication::screenAt(QPoint(x(), targetTop_ < 0 ? y() : targetTop_));
    if (!s)
        s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().y() + s->geometry().height() : INT_MAX;
}

// With a screen bottom of 1080 and a target height of 200, a row at 950 puts the card at 880.
// Before a height is known nothing is held back here; SetTargetHeight corrects the top later.
void TfrmUserInfo::SetTargetTop(int top) {
    // A row near the bottom would put part of the card below the screen.
    if (targetHeight_ != -1 && ScreenBottom() - targetHeight_ < top)
        top = ScreenBottom() - targetHeight_;
    // HideNow puts the target back to -1, so a card shown again starts at its new row instead of
    // gliding over from the old one.
    if (targetTop_ == -1)
        move(x(), top);
    targetTop_ = top;
}

// A taller card near the bottom pulls its target top up: with a bottom of 1080 and a top of 880, a
// height of 300 moves the top to 780. The height and the top can therefore arrive in either order.
void TfrmUserInfo::SetTargetHeight(int h) {
    if (targetHeight_ == -1)
        resize(width(), h);
    targetHeight_ = h;
    if (targetTop_ != -1 && ScreenBottom() - targetHeight_ < targetTop_)
        targetTop_ = ScreenBottom() - targetHeight_;
}

// --- the timer

void TfrmUserInfo::Tick() {
    if (!isVisible()) {
        if (delay_ > 0 && --delay_ == 0) {
            ShowNow();
            // The contact is looked up by uid because it may have been released during the delay.
            // SwitchTo then does nothing, and the next tick hides the card again unless the mouse
            // is over it.
            SwitchTo(HoveredContact());
        }
        UpdateTimer();
        return;
    }
    // The left edge is set again on every step: a window manager places a tool window that is
    // shown again where it likes (often at the screen's left edge), or moves it meanwhile.
    const int left = targetLeft_.value_or(x());
    if (targetTop_ != -1)
        move(left, y() + GlideStep(targetTop_ - y()));
    else if (left != x())
        move(left, y());
    if (targetHeight_ != -1)
        resize(width(), height() + GlideStep(targetHeight_ - height()));
    // The fade turns round from wherever it stands: left at step 12, the card needs 12 ticks to
    // reach 0 and hide, and a return before that brings it back up. A hovered contact that is
    // released meanwhile counts as left.
    if (HoveredContact() || MouseInside())
        fadeStep_ = qMin(fadeStep_ + 1, FadeSteps);
    else
        --fadeStep_;
    // Rounded to whole 255ths, so step 10 of 20 gives 128/255. At full opacity the value stays the
    // same from tick to tick and the window is not touched.
    const double opacity = qRound(fadeStep_ / double(FadeSteps) * 255) / 255.0;
    if (opacity != windowOpacity())
        setWindowOpacity(opacity);
    if (fadeStep_ <= 0)
        HideNow();
    UpdateTimer();
}

void TfrmUserInfo::ShowNow() {
    fadeStep_ = 0;
    setWindowOpacity(0.0);
    show();
}

// shownUid_ and the content stay. Hovering the same contact again shows them as they are, since
// SwitchTo returns early for an unchanged uid and sends no new request.
void TfrmUserInfo::HideNow() {
    hide();
    fadeStep_ = 0;
    targetTop_ = -1;
}

bool TfrmUserInfo::MouseInside() const { return frameGeometry().contains(QCursor::pos()); }

bool TfrmUserInfo::TimerRunning() const { return timer_->isActive(); }

void TfrmUserInfo::UpdateTimer() {
    // Ticks are only needed while a show is pending or the card is up.
    const bool needed = isVisible() || delay_ > 0;
    if (needed && !timer_->isActive())
        timer_->start();
    else if (!needed && timer_->isActive())
        timer_->stop();
}

// --- content

TUser* TfrmUserInfo::ShownContact() const { return shownUid_ ? FindUser(AllUsers(), shownUid_) : nullptr; }
TUser* TfrmUserInfo::HoveredContact() const { return hoveredUid_ ? FindUser(AllUsers(), hoveredUid_) : nullptr; }

// Puts up what is known without the service: the name, and the photo if its file is fresh. info_
// is emptied so that the earlier contact's phones cannot appear under the new name. Showing the
// loading animation does not set a height, so the card keeps its size until the answer is
// rendered.
void TfrmUserInfo::SwitchTo(TUser* contact) {
    if (!contact || contact->ID() == shownUid_)
        return;
    shownUid_ = contact->ID();
    photoFile_ = contact->LargePhotoPath();
    info_ = TUserFullInfo();
    setAccessibleName(contact->FullName);
    rveInfo->BeginUpdate();
    rveInfo->Clear();
    rveInfo->Document()->Writer().AddText(contact->FullName, isBlueCaption, true);
    rveInfo->EndUpdate();
    rveInfo->MoveCaret(0); // the caret held its place while the text went in after it: no selection
    SendProfileRequest(shownUid_);
    if (!PhotoIsFresh(photoFile_) || !LoadPhoto(photoFile_))
        ShowLoading();
}

void TfrmUserInfo::SendProfileRequest(qint32 uid) {
    // A request for an earlier contact that is still waiting in the queue is not sent at all;
    // one already under way is left to end, and its answer is ignored.
    if (pending_ && !pending_->IsRunning())
        delete pending_.data();
    pending_ = nullptr;
    if (!requestProfile_)
        return;
    THttpReq* request = requestProfile_(uid);
    if (!request)
        return;
    // The handler is attached after the requester has returned, so the request must not complete
    // inside that call. The QPointer covers a card destroyed while its request is under way. A
    // failed request is passed on with an empty body, so that pending_ is cleared for it too.
    pending_ = request;
    request->OnComplete = [card = QPointer<TfrmUserInfo>(this)](THttpReq* r) {
        if (!card)
            return;
        const bool ok = r->ErrorCode() == 0 && r->StatusCode() == 200;
        card->ReadProfileAnswer(r, ok ? r->ResponseBytes() : QByteArray());
    };
}

void TfrmUserInfo::ReadProfileAnswer(THttpReq* request, const QByteArray& body) {
    if (!request || request != pending_)
        return;
    pending_ = nullptr;
    QJsonDocument doc;
    if (!ReadApiAnswer(body, doc))
        return;
    // The status is filed before Render runs, because Render takes the status text from the
    // contact and not from the answer.
    RecordStatus(JsonPath(doc, QStringLiteral("response.status")));
    const QJsonValue users = JsonPath(doc, QStringLiteral("response.user"));
    // An answer about someone else (or about nobody) leaves the card as it is.
    if (!users.isArray() || users.toArray().isEmpty() ||
        UidOf(users.toArray().at(0).toObject().value(QStringLiteral("uid"))) != shownUid_)
        return;
    TUserFullInfo info;
    FillProfile(users, info);
    info_ = info;
    Render();
    // A photo already in view, or a fresh file, is loaded from disk. Otherwise the loading
    // animation is up and the file is old or absent: the answer's address is downloaded, or the
    // default picture shown if there is none.
    if (!loadingShown_ || PhotoIsFresh(photoFile_)) {
        if (!LoadPhoto(photoFile_))
            ShowLoading();
    } else if (info_.PhotoMedium.isEmpty()) {
        ShowNoPhoto();
    } else {
        QueuePhotoDownload(info_.PhotoMedium, photoFile_);
    }
}

// An empty activity means the contact has cleared the status, so the stored one is forgotten. An
// answer without a status object changes nothing.
void TfrmUserInfo::RecordStatus(const QJsonValue& status) {
    TUser* contact = ShownContact();
    if (!status.isObject() || !contact)
        return;
    const QJsonObject o = status.toObject();
    const QString activity = o.value(QStringLiteral("activity")).toString();
    if (!activity.isEmpty()) {
        if (control_)
            control_->FindOrCreateStatus(contact->ID(), DecodeEntities(activity),
                                         TTimeStamp(o.value(QStringLiteral("time")).toInteger()));
    } else {
        contact->ForgetLatestStatus();
    }
    contact->Repaint();
}

// The year is taken modulo 100 and padded to two digits, so 2009 gives 9 and then 09. A graduation
// of 1000 or less, such as 0 for none, leaves the name alone.
QString TfrmUserInfo::UniversityText(const TUserFullInfo& info) {
    QString text = info.UniversityName;
    if (info.Graduation > 1000)
        text += QStringLiteral("'%1").arg(info.Graduation % 100, 2, 10, QLatin1Char('0'));
    return text;
}

// Rebuilds the whole text from the contact and info_. Lines without a value are left out, the
// faculty appears only below a university, and no table is made when there are no rows. The height
// is recomputed last, when the document is complete.
void TfrmUserInfo::Render() {
    TUser* contact = ShownContact();
    if (!contact)
        return;
    rveInfo->BeginUpdate();
    rveInfo->Clear();
    TRVDocument* doc = rveInfo->Document();
    TRVWriter writer = doc->Writer();
    writer.AddText(contact->FullName, isBlueCaption, true);
    if (const TStatus* status = contact->LatestStatus) {
        writer.AddText(status->Text, isNormalText, true);
        writer.AddText(RelativeTimeText(LocalTimeOf(status->Time())), isGrayLittleText, true);
    }
    writer.AddBreak(1, Qt::SolidLine, kLine);

    QList<QPair<QString, QString>> rows;
    if (!info_.MobilePhone.isEmpty())
        rows.append({QStringLiteral("Моб. телефон:"), info_.MobilePhone});
    if (!info_.HomePhone.isEmpty())
        rows.append({QStringLiteral("Дом. телефон:"), info_.HomePhone});
    if (!info_.UniversityName.isEmpty()) {
        rows.append({QStringLiteral("Вуз:"), UniversityText(info_)});
        if (!info_.FacultyName.isEmpty())
            rows.append({QStringLiteral("Факультет:"), info_.FacultyName});
    }
    if (!rows.isEmpty()) {
        QTextTableFormat format;
        format.setBorder(0);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        format.setCellPadding(0);
        format.setCellSpacing(0);
        format.setMargin(0);
        format.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, kLabelCellWidth),
                                          QTextLength(QTextLength::VariableLength, 0)});
        QTextTable* table = writer.AddTable(int(rows.size()), 2, format);
        for (int row = 0; row < rows.size(); ++row) {
            doc->CellWriter(table, row, 0).AddText(rows[row].first, isNormalGrayText, true);
            doc->CellWriter(table, row, 1).AddText(rows[row].second, isNormalText, true);
        }
    }
    rveInfo->EndUpdate();
    rveInfo->MoveCaret(0);
    RecomputeHeight();
}

// --- the photo

bool TfrmUserInfo::PhotoIsFresh(const QString& fileName, const QDateTime& now) {
    // A file dated later than now gives a negative age and so counts as fresh.
    const QFileInfo file(fileName);
    return file.exists() && file.lastModified().secsTo(now) < PhotoFreshSeconds;
}

void TfrmUserInfo::ShowLoading() {
    loadingShown_ = true;
    imgPhoto->setAccessibleName(QStringLiteral("Загрузка фотографии"));
    imgPhoto->setMovie(loading_);
    // The animation plays only while the card is up: hidden, it would wake the program for
    // every frame.
    if (isVisible())
        loading_->start();
}

// The default picture keeps its own size, but the area is counted as at least 64 pixels high.
void TfrmUserInfo::ShowNoPhoto() {
    // Nobody's photo is coming: the plain default picture instead of a loading animation.
    loadingShown_ = false;
    loading_->stop();
    const QImage picture = LoadPicture(ProgramFolder() + QStringLiteral("Images/user.png"));
    imgPhoto->setAccessibleName(QStringLiteral("Нет фотографии"));
    imgPhoto->setPixmap(QPixmap::fromImage(picture));
    photoHeight_ = qMax(kMinPhotoHeight, picture.height());
    RecomputeHeight();
}

// A picture of 200 by 300 is scaled by 0.5 to 100 by 150, which sets photoHeight_ to 150. When
// nothing loads, the picture and photoHeight_ stay as they were and the caller decides what to
// show; the height is recomputed either way.
bool TfrmUserInfo::LoadPhoto(const QString& fileName) {
    bool loaded = false;
    if (QFileInfo::exists(fileName)) {
        const QImage picture = LoadPicture(fileName);
        if (!picture.isNull() && picture.width() > 0) {
            const double scale = PhotoWidth / double(picture.width());
            const QImage scaled = picture.scaledToWidth(PhotoWidth, Qt::SmoothTransformation);
            loadingShown_ = false;
            loading_->stop();
            imgPhoto->setAccessibleName(QStringLiteral("Фотография"));
            imgPhoto->setPixmap(QPixmap::fromImage(scaled));
            photoHeight_ = qMax(kMinPhotoHeight, qRound(picture.height() * scale));
            loaded = true;
        }
    }
    RecomputeHeight();
    return loaded;
}

void TfrmUserInfo::QueuePhotoDownload(const QString& url, const QString& fileName) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // A failed download has no handler: the loading animation stays.
    photoQueue_->NewFileRequestAndQueue(url, fileName, [this](THttpReq* r) { PhotoDownloaded(r->FileName()); });
}

// The card may have moved to another contact during the download. The file name tells whose photo
// this is, and one for somebody else is left on disk without being shown.
void TfrmUserInfo::PhotoDownloaded(const QString& fileName) {
    if (fileName != photoFile_ || shownUid_ == 0)
        return;
    if (!LoadPhoto(fileName))
        ShowLoading();
}

// The taller of text and photo decides: a photo of 150 needs 184, so text 120 high, needing 160,
// does not stretch the card. The added 40 and 34 cover the header, the border and some space
// below.
void TfrmUserInfo::RecomputeHeight() {
    rveInfo->Format();
    SetTargetHeight(qMax(rveInfo->DocumentHeight() + 40, photoHeight_ + 34));
}

// --- buttons

void TfrmUserInfo::OpenContactPage() {
    // The uid is enough for the address, so the page opens even when the contact itself has been
    // released; OpenChat needs the contact and does nothing then.
    if (shownUid_ != 0)
        OpenLink(Endpoints().site + QStringLiteral("/id%1").arg(shownUid_));
}

void TfrmUserInfo::OpenChat() {
    if (TUser* contact = ShownContact(); contact && OnOpenChat)
        OnOpenChat(contact);
}

// --- look

void TfrmUserInfo::LayoutControls() {
    // Photo and text stop one pixel short of the card's bottom, and stay clear of its sides, so
    // that the border drawn by paintEvent is not covered.
    pnlHeader->setGeometry(0, 0, width(), HeaderHeight);
    imgPhoto->setGeometry(1, kPhotoTop, PhotoWidth, qMax(0, height() - kPhotoTop - 1));
    rveInfo->setGeometry(kInfoLeft, kInfoTop, width() - kInfoLeft - 2, qMax(0, height() - kInfoTop - 1));
}

void TfrmUserInfo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // ShowLoading does not start the animation on a hidden card; it starts here instead. hideEvent
    // stops it but leaves loadingShown_ set, so it resumes at the next show.
    if (loadingShown_)
        loading_->start();
}

void TfrmUserInfo::hideEvent(QHideEvent* event) {
    loading_->stop();
    QWidget::hideEvent(event);
}

void TfrmUserInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

void TfrmUserInfo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(kBorder);
    // A line drawn at width() or height() would fall just outside the widget, hence the 1 taken
    // off. The sides start below the header, and no line is drawn along the top.
    const int right = width() - 1, bottom = height() - 1;
    painter.drawLine(0, HeaderHeight, 0, bottom);
    painter.drawLine(right, HeaderHeight, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
}
