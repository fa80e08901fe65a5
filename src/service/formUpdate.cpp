/*
 * Builds the whole window in its constructor at fixed pixel positions: picture, title, notes and
 * question above, a strip with a link and two buttons below. The download button and a click on
 * the strip both lead to Download, which opens the file's address and ends the program. The link
 * opens the site and leaves the window up, and the other button merely rejects the dialog.
 * Addresses are opened through one replaceable function shared by all windows.
 */
#include "formUpdate.h"

#include "core/uEndpoints.h"
#include "core/uPaths.h"
#include "images/uFonts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <functional>

namespace {
// While empty, addresses go to the system's browser; setting an empty function restores that.
std::function<void(const QString&)> urlOpener;
// Used for the layout and for the click test in mouseReleaseEvent, so the two stay in agreement.
constexpr int stripHeight = 34;

void OpenUrl(const QString& url) {
    if (urlOpener)
        urlOpener(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}
} // namespace

void TfrmUpdate::SetUrlOpener(std::function<void(const QString&)> opener) {
    urlOpener = std::move(opener);
}

TfrmUpdate::TfrmUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Taq - новая версия"));
    setFont(WindowFont());
    // Must come before the strip is laid out, since the positions below read width() and height().
    // The strip starts at 208 - 34 = 174, exactly the picture's height.
    setFixedSize(482, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    imgPicture = new QLabel(this);
    imgPicture->setGeometry(0, 0, 220, 174);
    imgPicture->setPixmap(QPixmap(ProgramFolder() + QStringLiteral("Images/new_version.png")));

    lblTitle = new QLabel(QStringLiteral("Доступна новая версия Taq!"), this);
    lblTitle->setGeometry(228, 6, 247, 16);
    memNotes = new QPlainTextEdit(this);
    memNotes->setReadOnly(true);
    memNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memNotes->setGeometry(228, 24, 247, 122);
    memNotes->setAccessibleName(QStringLiteral("Список изменений"));
    lblQuestion = new QLabel(QStringLiteral("Скачать новую версию программы?"), this);
    QFont bold = font();
    bold.setBold(true);
    lblQuestion->setFont(bold);
    lblQuestion->setGeometry(228, 152, 247, 16);

    // The strip's bevelled top edge; the strip itself is the window's bottom 34 pixels.
    auto* stripEdge = new QFrame(this);
    stripEdge->setGeometry(0, height() - stripHeight, width(), 2);
    stripEdge->setFrameShape(QFrame::HLine);
    stripEdge->setFrameShadow(QFrame::Sunken);
    // Lets a click on the edge line through to the window, where it counts as a click on the
    // strip.
    stripEdge->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The href is only a token that makes the text a link; the handler ignores it and builds the
    // real address itself.
    lblSite = new QLabel(QStringLiteral("<a href=\"site\">Сайт программы</a>"), this);
    lblSite->setCursor(Qt::PointingHandCursor);
    // Tab reaches the link and Enter follows it, as a click does.
    lblSite->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblSite->setGeometry(8, height() - stripHeight + 9, 120, 16);
    connect(lblSite, &QLabel::linkActivated, this, [] { OpenUrl(Endpoints().update + QStringLiteral("/")); });

    btnDownload = new QPushButton(QStringLiteral("Скачать новую версию"), this);
    btnDownload->setDefault(true);
    // Placed from the right edge: x is 482 - 8 - 140 = 334. The other button is measured from this
    // one, at 334 - 6 - 120 = 208, so this one must be placed first.
    btnDownload->setGeometry(width() - 8 - 140, height() - stripHeight + 5, 140, 24);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmUpdate::Download);
    btnLater = new QPushButton(QStringLiteral("Напомнить позже"), this);
    btnLater->setGeometry(btnDownload->x() - 6 - 120, height() - stripHeight + 5, 120, 24);
    connect(btnLater, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmUpdate::SetNotes(const QString& notes) {
    memNotes->setPlainText(notes);
}

void TfrmUpdate::mouseReleaseEvent(QMouseEvent* e) {
    // The empty part of the bottom strip works as the download button.
    if (e->button() == Qt::LeftButton && e->position().y() >= height() - stripHeight)
        Download();
    QDialog::mouseReleaseEvent(e);
}

void TfrmUpdate::Download() {
    // The address is opened before the program is told to quit. The call to quit() only asks the
    // event loop to end, so this method still returns to its caller.
    OpenUrl(Endpoints().update + QStringLiteral("/Taq.exe"));
    accept();
    QCoreApplication::quit();
}
