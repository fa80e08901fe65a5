#pragma once
// Opening a link's target (a link item's tag, a site page) in the user's browser or mail
// program. Every window opens links through OpenLink.

#include <QString>
#include <QUrl>

// The address a target opens: a target that starts with "www." opens as "http://" + target,
// one that starts with "ftp." as "ftp://" + target. Only http, https and ftp addresses with a
// host and mailto addresses are ever opened (a mailto address without its query); for anything
// else the result is an empty QUrl.
QUrl LinkTargetUrl(const QString& target);

// Hands the target's address to the system (QDesktopServices::openUrl); a target that gives no
// address is ignored and logged. Returns whether it was handed on.
bool OpenLink(const QString& target);
