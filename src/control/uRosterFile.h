#pragma once
// users.xml: what the service does not give back at once or what the user made locally — the
// groups (captions, expanded state), every named contact with its group, short name, unread
// mark, history size, latest status and whether the user muted it. Read once when the service
// client is created; written when it is released, and besides after each start batch, when
// groups change or a contact is muted, and as soon as the program is asked to end, so a crash
// or a kill loses little.

#include <QString>

class TCoreControl;

enum class TRosterLoadResult {
    Missing,    // no file: the roster stays empty
    Loaded,
    Unreadable, // not XML: kept aside as users.xml.bad (.bad.1, ...), the roster stays empty
};

// Writes the file atomically; false when it could not be written.
bool SaveRoster(const TCoreControl& control, const QString& path);
TRosterLoadResult LoadRoster(TCoreControl& control, const QString& path);
// Files a parsed document's groups and contacts (what LoadRoster does after reading the file).
class TXmlElement;
void LoadRosterDocument(TCoreControl& control, const TXmlElement& root);

// The file's place in the data folder.
QString RosterFilePath();
