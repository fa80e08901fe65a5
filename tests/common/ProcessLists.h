#pragma once
// Test helpers for what start-up sets up process-wide: the contact and status lists a main
// window needs, and finding a window the code under test opened.
#include "core/uStatusCore.h"
#include "core/uUserCore.h"

#include <QApplication>
#include <QWidget>

// The all-contacts, unread-contacts and global status lists, installed while this lives.
struct TProcessLists {
    TUserList allUsers;
    TUserList unreadUsers;
    TStatusList statuses;

    TProcessLists() {
        SetAllUsers(&allUsers);
        SetUnreadUsers(&unreadUsers);
        SetGlobalStatusList(&statuses);
    }
    ~TProcessLists() {
        SetGlobalStatusList(nullptr);
        SetUnreadUsers(nullptr);
        SetAllUsers(nullptr);
    }
    TProcessLists(const TProcessLists&) = delete;
    TProcessLists& operator=(const TProcessLists&) = delete;
};

// The shown top-level window of a kind, if there is one.
template <typename T> T* OpenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}
