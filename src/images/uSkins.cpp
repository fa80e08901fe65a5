/*
 * Loads the icon table, keeps the tree's text styles and paints row backgrounds. Until LoadIcons
 * has run, Icon and IconImage return empty results; it can run again, as it starts by clearing
 * both lists. DrawRowBackground passes the row to one of two TSmartImage objects, which stretch
 * their picture and keep the last result. The global skin pointer is only stored, so SetSkin
 * neither deletes the old skin nor takes over the new one.
 */
#include "uSkins.h"

#include "core/uLog.h"
#include "core/uPaths.h"
#include "images/uFonts.h"
#include "images/uImage.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace {
TSkin* skin = nullptr;
const QMargins rowMargins(5, 3, 5, 3);
} // namespace

TSkin* Skin() { return skin; }
void SetSkin(TSkin* s) { skin = s; }

// --- TSmartImage

QImage TSmartImage::PictureFor(int width, int height) {
    if (rendered_.isNull() && !QFile::exists(fileName_))
        return QImage();
    // Only the last size is kept and the decoded source is not, so rows alternating between 200x20
    // and 200x24 load and stretch the file on every call.
    if (!rendered_.isNull() && (rendered_.width() != width || rendered_.height() != height))
        rendered_ = QImage();
    if (rendered_.isNull()) {
        const QImage source = LoadPicture(fileName_);
        if (source.isNull() || width <= 0 || height <= 0)
            return QImage();
        rendered_ = NineSliceStretch(source, width, height, margins_);
        ++renderCount_;
    }
    return rendered_;
}

void TSmartImage::Draw(QPainter* painter, const QRect& rect) {
    const QImage picture = PictureFor(rect.width(), rect.height());
    if (!picture.isNull())
        painter->drawImage(rect.topLeft(), picture);
}

void TSmartImage::SetFileName(const QString& fileName) {
    if (fileName == fileName_)
        return;
    fileName_ = fileName;
    rendered_ = QImage();
}

// --- TSkin

TSkin::TSkin()
    : hover_(ProgramFolder() + QStringLiteral("Images/list_hover.png"), rowMargins),
      selection_(ProgramFolder() + QStringLiteral("Images/list_selected.png"), rowMargins) {
    // The order follows TTreeTextStyleIndex, whose values index this list directly.
    textStyles_ = {
        {QStringLiteral("Account Node"), TahomaFont(8, true), QColor(Qt::white)},
        {QStringLiteral("Group Node"), TahomaFont(7, true), QColor()},
        {QStringLiteral("Contact Node"), TahomaFont(8, false), QColor()},
        {QStringLiteral("Status Text"), TahomaFont(7, false), QColor(Qt::gray)},
        {QStringLiteral("Unknown Group"), TahomaFont(7, true), QColor(Qt::gray)},
        {QStringLiteral("User Group"), TahomaFont(7, false), QColor(Qt::black)},
    };
}

void TSkin::LoadIcons() {
    icons_.clear();
    images_.clear();
    for (int i = 0; i < SkinIconCount; ++i) {
        const QString path = ProgramFolder() + SkinIconRelativePath(i);
        QImage image;
        // A file that PictureKind does not report as png counts as missing, even if LoadPicture
        // could decode it.
        if (PictureKind(path) == QLatin1String("png"))
            image = LoadPicture(path);
        if (image.isNull()) {
            Log(QStringLiteral("Нет значка %1").arg(SkinIconRelativePath(i)));
            image = QImage(16, 16, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        QIcon icon(QPixmap::fromImage(image));
        QString hiDpi = path;
        hiDpi.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
        const QImage large = LoadPicture(hiDpi);
        if (!large.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(large);
            // At ratio 2 a 32x32 pixmap counts as 16x16, so the icon keeps its size and gains
            // detail on high-density screens.
            pixmap.setDevicePixelRatio(2.0);
            icon.addPixmap(pixmap);
        }
        // Both lists grow together on each pass, so one index fits both; placeholders are counted
        // in the log line too.
        images_.push_back(image);
        icons_.push_back(icon);
    }
    Log(QStringLiteral("%1 Icons").arg(icons_.size()));
}

QIcon TSkin::Icon(int index) const {
    if (index < 0 || index >= int(icons_.size()))
        return QIcon();
    return icons_[std::size_t(index)];
}

QImage TSkin::IconImage(int index) const {
    if (index < 0 || index >= int(images_.size()))
        return QImage();
    return images_[std::size_t(index)];
}

const TTreeTextStyle& TSkin::TextStyle(int index) const {
    // An index out of range falls back to the contact style, since a reference has to refer to
    // something.
    if (index < 0 || index >= int(textStyles_.size()))
        return textStyles_[tsContactNode];
    return textStyles_[std::size_t(index)];
}

QString TSkin::ListBackgroundFile() const { return ProgramFolder() + QStringLiteral("Images/blue_background.bmp"); }

void TSkin::DrawRowBackground(QPainter* painter, const QRect& row, bool hot, bool selected) {
    if (hot && !selected)
        hover_.Draw(painter, row);
    if (selected)
        selection_.Draw(painter, row);
}

void TSkin::NotifyChange() {
    // Calling an empty std::function would throw, so nothing happens until OnChange is set.
    if (OnChange)
        OnChange();
}
