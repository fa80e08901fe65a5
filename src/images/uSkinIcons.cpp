/*
 * Turns an icon index into a file name and a relative path through one fixed table, and lists the
 * distinct files behind it.
 */
#include "images/uSkinIcons.h"

#include <array>

namespace {

// The position in this table is the TSkinIcon value, so both must change together: siEraser (5)
// and siEraser2 (15) both find "eraser". One string too few would still compile and leave a null
// pointer at the end.
constexpr std::array<const char*, SkinIconCount> iconNames = {
    "nil",
    "offline",
    "online",
    "options",
    "search",
    "eraser",
    "eraser_hot",
    "onlyonline_off",
    "onlyonline_on",
    "close",
    "close_hot",
    "sound_off",
    "sound_on",
    "message_blue",
    "message",
    "eraser",
    "copy",
    "paste",
    "smiley",
    "unknown",
    "href",
    "user",
    "video",
    "music",
    "photo",
    "history",
    "cut",
    "news_history",
    "options",
    "return",
    "message_green",
    "collapsed",
    "expanded",
    "group_off",
    "group_on",
    "group_add",
    "group_del",
    "group_rename",
    "group",
    "group_open",
    "group_change",
    "message_green_done",
    "message_blue_done",
    "message_blue_unknown",
    "message_both",
    "message_both_fade",
    "on",
};

} // namespace

QString SkinIconName(int index) {
    if (index < 0 || index >= SkinIconCount)
        return {};
    return QString::fromLatin1(iconNames[static_cast<size_t>(index)]);
}

QStringList SkinIconFileNames() {
    QStringList names;
    for (const char* name : iconNames) {
        const QString text = QString::fromLatin1(name);
        // Drops the second "eraser" and "options", which turns 47 entries into 45 names.
        if (!names.contains(text))
            names.append(text);
    }
    return names;
}

QString SkinIconRelativePath(int index) {
    const QString name = SkinIconName(index);
    return name.isEmpty() ? QString() : QStringLiteral("Images/Icons/") + name + QStringLiteral(".png");
}
