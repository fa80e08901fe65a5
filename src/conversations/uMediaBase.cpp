/*
 * Carries a media attachment from the service to the chat. PickMedia runs one of three pickers;
 * the picker passes a request to Ask, the answer comes back through ReadAnswer, and NewRecords
 * sorts out which entries are not held yet. Previews are files on disk: a missing one is
 * downloaded, and an existing one is decoded when first drawn. ChooseRecord takes the chosen
 * record out of the list, so that it outlives the picker and the other records.
 */
#include "conversations/uMediaBase.h"

#include "conversations/fAudioList.h"
#include "conversations/fPhotoList.h"
#include "conversations/fVideoList.h"
#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uImage.h"
#include "service/ApiCore.h"
#include "service/uApiRequest.h"
#include "service/uCallbackHttp.h"
#include "service/uJson.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

// --- records

namespace {
QString SitePage(const QString& path) {
    return Endpoints().site + u'/' + path;
}
} // namespace

QString TAudioFile::Title() const {
    return info_ ? info_->Artist + QStringLiteral(" - ") + info_->Title : QString();
}

// Audio is the one kind whose link is not its code: owner 5 and id 7 give
// "audio.php?id=5&audio_id=7", while Code() gives "audio5_7".
QString TAudioFile::Link() const {
    return SitePage(QStringLiteral("audio.php?id=%1&audio_id=%2").arg(Owner).arg(ID));
}

QString TAudioFile::Code() const {
    return QStringLiteral("audio%1_%2").arg(Owner).arg(ID);
}

void TAudioFile::SetInfo(const QString& artist, const QString& title) {
    if (!info_)
        info_ = std::make_unique<TAudioInfo>();
    info_->Artist = artist;
    info_->Title = title;
}

QString TVideoFile::Link() const {
    return SitePage(Code());
}
QString TVideoFile::Code() const {
    return QStringLiteral("video%1_%2").arg(Owner).arg(ID);
}
QString TPhotoFile::Link() const {
    return SitePage(Code());
}
QString TPhotoFile::Code() const {
    return QStringLiteral("photo%1_%2").arg(Owner).arg(ID);
}

TMediaFile* TMediaList::Find(qint32 id) const {
    const int index = IndexOf(id);
    return index < 0 ? nullptr : At(index);
}

int TMediaList::IndexOf(qint32 id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->ID == id)
            return int(i);
    return -1;
}

TMediaFile* TMediaList::Add(std::unique_ptr<TMediaFile> item) {
    // The list holds pointers, so the returned record keeps its address when the vector grows.
    items_.push_back(std::move(item));
    return items_.back().get();
}

std::unique_ptr<TMediaFile> TMediaList::Take(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    // The record is moved out before its empty slot is erased. Records behind it move down by one,
    // so indexes kept from before no longer fit.
    std::unique_ptr<TMediaFile> item = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
    return item;
}

// --- preview files

QString VideoPreviewFile(qint32 videoId) {
    return DataFolder() + QStringLiteral("Image/Video/%1.jpg").arg(videoId);
}

QString PhotoPreviewFile(qint32 albumId, qint32 photoId) {
    return DataFolder() + QStringLiteral("Image/Photo/%1_%2.jpg").arg(albumId).arg(photoId);
}

QImage LoadPreview(const QString& fileName, const QSize& box) {
    const QImage picture = LoadPicture(fileName);
    return picture.isNull() ? QImage() : FitWithin(picture, box.width(), box.height());
}

// --- requests

namespace {
bool Online(const TApiCore* api) {
    return api && api->State() == TApiCore::StateOnline;
}
} // namespace

// Null while offline; Ask accepts that and then waits for nothing.
THttpReq* TApiMediaRequests::Videos() {
    return Online(api_) ? api_->VideoList() : nullptr;
}
THttpReq* TApiMediaRequests::Audio() {
    return Online(api_) ? api_->AudioList() : nullptr;
}
THttpReq* TApiMediaRequests::Photos(int count, int offset) {
    return Online(api_) ? api_->PhotoList(count, offset) : nullptr;
}

// --- the pickers' window

QPoint PlaceInside(const QPoint& topLeft, const QSize& size, const QRect& screen) {
    QPoint p = topLeft;
    // On a screen 1920 wide starting at 0, a window 300 wide wanted at 1700 would end at 2000, so
    // it moves to 1620. The edge is x plus width because QRect::right() is one less.
    if (p.x() + size.width() > screen.x() + screen.width())
        p.setX(screen.x() + screen.width() - size.width());
    if (p.y() + size.height() > screen.y() + screen.height())
        p.setY(screen.y() + screen.height() - size.height());
    return p;
}

TPickerForm::TPickerForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

// This move is provisional: the point is kept, and showEvent corrects the position once the window
// has its size.
void TPickerForm::PlaceAt(const QPoint& topLeft) {
    wanted_ = topLeft;
    placed_ = true;
    move(topLeft);
}

void TPickerForm::SetContent(QWidget* content, const QSize& size) {
    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin keeps the content off the frame that paintEvent draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
    resize(size);
}

void TPickerForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle. Shrunk by
    // one, a window 100 wide gets its lines at 0 and 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPickerForm::showEvent(QShowEvent* event) {
    if (placed_) {
        // A point that lies on no screen gives null, and the primary screen is used.
        const QScreen* screen = QGuiApplication::screenAt(wanted_);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            move(PlaceInside(wanted_, size(), screen->geometry()));
    }
    QDialog::showEvent(event);
}

TMediaSelectForm::TMediaSelectForm(TMediaRequests* requests, const QString& placeholderFile, QWidget* parent)
    : TPickerForm(parent), requests_(requests),
      placeholder_(placeholderFile.isEmpty() ? QImage() : LoadPicture(ProgramFolder() + placeholderFile)),
      downloads_(std::make_unique<THTTPFileQueue>()) {}

TMediaSelectForm::~TMediaSelectForm() {
    // An answer still on its way is dropped here: the request goes, and its callback with it.
    delete pending_.data();
    // The download queue goes with its downloads, without callbacks, before the records do.
    downloads_.reset();
}

QJsonArray TMediaSelectForm::ResponseArray(const QByteArray& body) {
    QJsonDocument doc;
    // toArray gives an empty array when "response" is something else, so callers can loop without
    // a check.
    return ReadApiAnswer(body, doc) ? JsonPath(doc, QStringLiteral("response")).toArray() : QJsonArray();
}

std::vector<TMediaSelectForm::TNewRecord> TMediaSelectForm::NewRecords(const QByteArray& body,
                                                                       const QString& idKey) const {
    std::vector<TNewRecord> found;
    // Holds the identifiers met in this answer, since nothing is added to records_ here. With 9
    // already held, the entries 2, {7}, {7}, {9} give one new record, 7.
    QSet<qint32> seen;
    for (const QJsonValue& v : ResponseArray(body)) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const auto id = qint32(JsonInteger(o.value(idKey)));
        if (records_.Find(id) || seen.contains(id))
            continue;
        seen.insert(id);
        found.push_back({id, qint32(JsonInteger(o.value(QStringLiteral("owner_id")))), o});
    }
    return found;
}

void TMediaSelectForm::Ask(THttpReq* request) {
    // One answer is awaited at a time: a new request, or null, drops the one before together with
    // its callback.
    delete pending_.data();
    pending_ = request;
    if (!request)
        return;
    request->OnComplete = [this](THttpReq* done) {
        // A failed request gives an empty body but is still handed on, so the picker hears that
        // the wait is over.
        const QByteArray body = done->ErrorCode() == 0 ? done->ResponseBytes() : QByteArray();
        // Cleared before ReadAnswer, which may call Ask again. Otherwise Ask would delete the
        // request whose callback is still running, and clearing afterwards would lose the new one.
        pending_ = nullptr;
        ReadAnswer(body);
    };
}

// False covers two cases: a download was queued, or there is no address, and then
// PreviewDownloaded is not called.
bool TMediaSelectForm::PreviewFileOrDownload(qint32 id, const QString& url, const QString& fileName) {
    if (QFile::exists(fileName))
        return true;
    if (!url.isEmpty()) {
        // The callback keeps the identifier, not a pointer to the record, which may have left the
        // list by then.
        THttpReq* request =
            downloads_->NewFileRequest(url, fileName, [this, id](THttpReq*) { PreviewDownloaded(id); });
        downloads_->Queue(request);
    }
    return false;
}

// The method is const, but it changes the record through the two references: the decoded picture
// is kept for the next drawing.
QImage TMediaSelectForm::ShownPreview(QImage& preview, bool& onDisk, const QString& fileName,
                                      const QSize& box) const {
    if (onDisk) {
        // Tried once: a file that does not decode leaves the placeholder.
        preview = LoadPreview(fileName, box);
        onDisk = false;
    }
    return preview.isNull() ? placeholder_ : preview;
}

void TMediaSelectForm::ChooseRecord(int index) {
    if (index < 0 || index >= records_.Count())
        return;
    // Chosen is filled before accept() ends the dialog, because PickMedia takes it as soon as
    // exec() returns.
    Chosen = records_.Take(index);
    accept();
}

std::unique_ptr<TMediaFile> PickMedia(int kind, const QPoint& topLeft, TMediaRequests* requests) {
    std::unique_ptr<TMediaSelectForm> picker;
    switch (kind) {
    case 0:
        picker = std::make_unique<TfrmVideoList>(requests);
        break;
    case 1:
        picker = std::make_unique<TfrmAudioList>(requests);
        break;
    case 2:
        picker = std::make_unique<TfrmPhotoList>(requests);
        break;
    // An unknown kind gives null without opening a window.
    default:
        return nullptr;
    }
    picker->PlaceAt(topLeft);
    if (picker->exec() != QDialog::Accepted)
        return nullptr;
    // The record is moved into the result before the picker is freed at the end of the function.
    return picker->TakeChosen();
}
