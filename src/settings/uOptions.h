#pragma once
// The settings object: every user preference, the saved account, the placements of the two
// main windows and the data folder. Read from Options.xml at start, written back at shutdown
// and a few seconds after each change.

#include "core/uOptionsBase.h"
#include "settings/uCredentialStore.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// A window's saved position. Width or height 0 means nothing was saved.
struct WindowPlacement {
    int Height = 0;
    int Width = 0;
    int Top = 0;
    int Left = 0;
    bool Maximized = false;

    bool IsSet() const { return Width != 0 && Height != 0; }
};

// Moves a placement onto a screen of the given size: negative Top or Left become 0, a window
// larger than the screen is cut to it, and one that would reach past the right or bottom edge
// is moved back inside.
void ClampPlacementToScreen(WindowPlacement& placement, int screenWidth, int screenHeight);

struct TAccountOptions {
    QString Caption;
    QString Login;
    QString Password;
};

// Popup switches: a new message, a contact comes online, goes offline, changes status.
enum TPopupKind { PopupMessage = 0, PopupOnline = 1, PopupOffline = 2, PopupStatus = 3 };
// Sound switches: the message, sent and online sounds.
enum TSoundKind { SoundMessage = 0, SoundSent = 1, SoundOnline = 2 };

class QTimer;

class TOptions : public TOptionsBase {
public:
    // dataFolder empty: the user's local application-data folder followed by Taq/.
    // store null: secrets are kept for the run only.
    explicit TOptions(const QString& dataFolder = QString(), std::unique_ptr<ICredentialStore> store = nullptr);
    ~TOptions() override;

    // Root options, in the order they are held and written.
    TOptionsB* CloseToTray;
    TOptionsB* UseSound;
    TOptionsB* UsePopup;
    TOptionsB* ShowOnTaskbar;
    TOptionsB* SendMsgByEnter;
    TOptionsB* SavePassword;
    TOptionsB* Autorun;
    TOptionsB* UseUnreadGrayFont;
    TOptionsB* ShowStatusesInChat;
    TOptionsB* PopupOverFullscreen;
    TOptionsB* SpellCheck;
    TOptionsB* VisibleGroups;
    // Messages are kept in the local archive (searchable, readable offline); off deletes it.
    TOptionsB* KeepArchive;
    // While the archive is kept, it is filled with the whole history of every conversation.
    TOptionsB* LoadWholeHistory;
    TOptionsI* UserpicSize;
    TOptionsI* HeightSendTextEdit;
    TOptionsI* ListSort;
    TOptionsS* SmilesPack;

    TOptionsBase* BuddyList;
    TOptionsB* AlphaNoActive;
    TOptionsB* UserpicShow;
    TOptionsB* StateShow;
    TOptionsB* ShowOffline;
    TOptionsB* ShowStatus;
    TOptionsB* StayOnTop;
    TOptionsB* Magnet;
    TOptionsB* ShowFeeds;
    TOptionsI* AlphaValue;
    TOptionsI* UserpicPos;
    TOptionsI* CaptionsPos;
    TOptionsI* StatePos;

    TOptionsBase* Proxy;
    TOptionsB* UseProxy;
    TOptionsB* ProxyAuth;
    TOptionsB* ProxyNTMLAuth;
    TOptionsI* ProxyPort;
    TOptionsS* ProxyHost;
    TOptionsS* ProxyUser;
    TOptionsS* ProxyPass; // never written to Options.xml: it lives in the credential store

    TAccountOptions Account;
    std::array<bool, 4> Popups{};
    std::array<bool, 3> Sounds{};
    WindowPlacement MainForm;
    WindowPlacement MessagesForm;
    QString DataPath; // ends with a separator

    // Set by the contact list when it exists: the change actions of ShowOffline and
    // ShowStatus, and the row-height refresh after loading, call them.
    std::function<void()> RefreshContactVisibility;
    std::function<void()> UpdateContactRowHeights;

    QString OptionsFile() const { return DataPath + QStringLiteral("Options.xml"); }

    // Sets the data folder (and creates it), the main window's default placement and all
    // popup and sound switches.
    void FixDefaults();
    // FixDefaults, then Options.xml when it exists, then the contact rows' heights. From then
    // on every change of a typed option schedules a save.
    void Load();
    // Writes Options.xml; returns false when it could not be written.
    bool Save();
    // Writes Options.xml SaveDelayMs after the last change, so a crash or a kill keeps what
    // the user set (only once loaded). Typed options call it themselves; whoever changes the
    // account, the popup or sound switches or a placement calls it.
    void ScheduleSave();
    int SaveDelayMs = 3000;

    // The document as it is written (without the file), and reading one from bytes.
    QByteArray ToXml() const;
    bool LoadFromXml(const QByteArray& bytes);

    // Empties the login and the password, the one in the credential store too.
    void ForgetAccount();

    // Whether the popup or sound of a kind is wanted (the master switch and its own switch).
    bool PopupWanted(int kind) const;
    bool SoundWanted(int kind) const;

    // The login's stored form and back. Unscramble returns false for text that is not one.
    static QString ScrambleText(const QString& text);
    static bool UnscrambleText(const QString& stored, QString& text);

    ICredentialStore& CredentialStore() { return *store_; }

private:
    QString SecretKey(const QString& what) const;
    void ReadSecrets(bool loginReadable, bool passwordInFile);
    void WriteSecrets();
    void KeepPositionsDistinct(TOptionsI* changed, int value);

    void SaveOnChanges(const TOptionsBase& section);

    QString dataFolderOverride_;
    std::unique_ptr<ICredentialStore> store_;
    std::unique_ptr<QTimer> saveTimer_;
    bool saveOnChange_ = false;
    // What the credential store was last given (unknown until the first write).
    std::optional<QString> writtenAccountSecret_;
    std::optional<QString> writtenProxySecret_;
};

// The process-wide settings object (set at module start, cleared at module shutdown).
TOptions* Options();
void SetOptions(TOptions* options);

// Applies the autorun setting: on Linux the XDG autostart entry taq.desktop, on Windows the
// per-user Run value "Taq". The executable path is the running program's.
void ApplyAutorun(bool enabled);
QString AutorunEntryPath();
// The XDG autostart entry that starts this executable: TryExec and a quoted Exec name it.
QByteArray AutorunEntry(const QString& executable);
