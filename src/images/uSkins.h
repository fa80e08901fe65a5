#pragma once
// The skin: the program's look that lives outside the code. The 16x16 icons of tool bars,
// menus, tree rows and the tray (indexed by TSkinIcon), the row hover and selection
// backgrounds of every list, the contact list background, and the tree's text styles.

#include "images/uSkinIcons.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMargins>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

// A picture stretched to any size with fixed margins, rendered once per size: asking again at
// the same size reuses the last rendering, another size renders anew.
class TSmartImage {
public:
    TSmartImage() = default;
    TSmartImage(const QString& fileName, const QMargins& margins) : fileName_(fileName), margins_(margins) {}

    // Null when there is no rendering and the file does not exist (or does not decode).
    QImage PictureFor(int width, int height);
    void Draw(QPainter* painter, const QRect& rect);
    // A different name discards the rendering.
    void SetFileName(const QString& fileName);
    QString FileName() const { return fileName_; }
    QMargins Margins() const { return margins_; }
    // How many times a picture was rendered (for checking that sizes are reused).
    int RenderCount() const { return renderCount_; }

private:
    QString fileName_;
    QMargins margins_;
    QImage rendered_;
    int renderCount_ = 0;
};

// One text style used to paint tree rows.
struct TTreeTextStyle {
    QString name;
    QFont font;
    QColor color; // invalid: the palette's text colour
};

// Indices of the tree text styles.
enum TTreeTextStyleIndex {
    tsAccountNode = 0,
    tsGroupNode = 1,
    tsContactNode = 2,
    tsStatusText = 3,
    tsUnknownGroup = 4,
    tsUserGroup = 5,
};

class TSkin {
public:
    // File names are relative to the program folder.
    TSkin();

    // Loads the icon table in order; a missing or damaged file is logged and replaced by an
    // empty 16x16 icon so that no index shifts. Logs "%d Icons".
    void LoadIcons();
    int IconCount() const { return int(icons_.size()); }
    // The icon at an index (with its 2x picture when there is one); empty outside the table.
    QIcon Icon(int index) const;
    // The 16x16 picture of an icon; null outside the table.
    QImage IconImage(int index) const;

    const TTreeTextStyle& TextStyle(int index) const;
    int TextStyleCount() const { return int(textStyles_.size()); }

    TSmartImage& HoverPicture() { return hover_; }
    TSmartImage& SelectionPicture() { return selection_; }
    // "Images/blue_background.bmp" of the program folder (optional).
    QString ListBackgroundFile() const;

    // The contact list's row background: the hover picture over the hot row that is not
    // selected, the selection picture over a selected row.
    void DrawRowBackground(QPainter* painter, const QRect& row, bool hot, bool selected);

    // Run by NotifyChange; the main window loads the list background in it.
    std::function<void()> OnChange;
    void NotifyChange();

private:
    std::vector<QIcon> icons_;
    std::vector<QImage> images_;
    std::vector<TTreeTextStyle> textStyles_;
    TSmartImage hover_;
    TSmartImage selection_;
};

// The process-wide skin (created and released by the main window).
TSkin* Skin();
void SetSkin(TSkin* skin);
