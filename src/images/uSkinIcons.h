#pragma once
#include <QString>
#include <QStringList>

// The skin's small-icon list: 16x16 PNG files in "Images/Icons/" beside the program, loaded into
// one indexed list in this fixed order. Every user of an icon names it by one of these constants,
// never by a bare number. "eraser" and "options" are loaded twice (two indices each), so the 47
// entries come from 45 files.
enum TSkinIcon : int {
    siNil = 0,
    siOffline = 1,
    siOnline = 2,
    siOptions = 3,
    siSearch = 4,
    siEraser = 5,
    siEraserHot = 6,
    siOnlyOnlineOff = 7,
    siOnlyOnlineOn = 8,
    siClose = 9,
    siCloseHot = 10,
    siSoundOff = 11,
    siSoundOn = 12,
    siMessageBlue = 13,
    siMessage = 14,
    siEraser2 = 15, // second load of "eraser" (the chat window's clear button)
    siCopy = 16,
    siPaste = 17,
    siSmiley = 18,
    siUnknown = 19,
    siHref = 20,
    siUser = 21,
    siVideo = 22,
    siMusic = 23,
    siPhoto = 24,
    siHistory = 25,
    siCut = 26,
    siNewsHistory = 27,
    siOptions2 = 28, // second load of "options" (the chat window's options button)
    siReturn = 29,
    siMessageGreen = 30,
    siCollapsed = 31,
    siExpanded = 32,
    siGroupOff = 33,
    siGroupOn = 34,
    siGroupAdd = 35,
    siGroupDel = 36,
    siGroupRename = 37,
    siGroup = 38,
    siGroupOpen = 39,
    siGroupChange = 40,
    siMessageGreenDone = 41,
    siMessageBlueDone = 42,
    siMessageBlueUnknown = 43,
    siMessageBoth = 44,
    siMessageBothFade = 45,
    siOn = 46,
};

inline constexpr int SkinIconCount = 47;

// Two-state buttons show base + 0 while their option is off and base + 1 while it is on.
inline constexpr TSkinIcon SkinIconToggle(TSkinIcon base, bool on) {
    return static_cast<TSkinIcon>(base + (on ? 1 : 0));
}

// File name without ".png" of the icon at an index; empty for an index outside the table.
QString SkinIconName(int index);

// The distinct file names in table order (each name once): the files of "Images/Icons/".
QStringList SkinIconFileNames();

// "Images/Icons/<name>.png" relative to the program folder.
QString SkinIconRelativePath(int index);
