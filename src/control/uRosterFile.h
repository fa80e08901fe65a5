#pragma once
// users.xml: what the service does not give back at once or what the user made locally — the
// groups (captions, expanded state), every named contact with its group, short name, unread
// mark, history size, latest status and whether the user muted it. Read once when the service
// client is created; written when it is released, and besides after each start batch, when
// groups change or a contact is muted, and as soon as the program is asked to end, so a crash
// or a kill loses little.

#include <QString>

#include <functional>
#include <memory>

class TCoreControl;
class TSteppedWork;
class TXmlElement;

enum class TRosterLoadResult {
    Missing,    // no file: the roster stays empty
    Loaded,
    Unreadable, // not XML: kept aside as users.xml.bad (.bad.1, ...), the roster stays empty
};

// Writes the file atomically; false when it could not be written. A save still being written
// in the background is waited for first.
bool SaveRoster(const TCoreControl& control, const QString& path);
// Takes what is to be written now and writes it on a thread of its own (a large roster takes a
// while to write); saves are written one after the other in the order they were asked.
void SaveRosterInBackground(const TCoreControl& control, const QString& path);
void WaitForRosterSaves();
TRosterLoadResult LoadRoster(TCoreControl& control, const QString& path);
// Files a parsed document's groups and contacts (what LoadRoster does after reading the file).
void LoadRosterDocument(TCoreControl& control, const TXmlElement& root);

// LoadRoster without holding up the main thread: the file is read and parsed on a worker
// thread, and its groups and contacts are filed in short steps of the event loop. A file that
// cannot be parsed is set aside as LoadRoster does.
class TRosterLoader {
public:
    TRosterLoader(TCoreControl& control, QString path);
    ~TRosterLoader();
    TRosterLoader(const TRosterLoader&) = delete;
    TRosterLoader& operator=(const TRosterLoader&) = delete;

    void Start();
    // Files what is left at once (waiting for the worker if need be).
    void Finish();
    // Files nothing more.
    void Cancel();
    // The file is being read or filed.
    bool Busy() const { return busy_; }
    // After the last contact is filed (or the file turned out unreadable).
    std::function<void()> OnLoaded;

private:
    struct TParse;
    void WhenParsed(const std::shared_ptr<TParse>& parse, bool wait);
    void Done();

    TCoreControl& control_;
    QString path_;
    std::unique_ptr<TSteppedWork> work_;
    std::shared_ptr<TParse> parse_; // the read under way
    std::unique_ptr<TXmlElement> document_;
    bool busy_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the worker's answer finds out
};

// The file's place in the data folder.
QString RosterFilePath();
