/*
 * Holds the program's preferences as a tree of typed options plus plain fields for the account,
 * switches and window placements, and moves them between memory, Options.xml and a credential
 * store. The constructor builds the tree and hooks a save timer to its options. Load then sets
 * defaults, reads the file and fetches the secrets, and only after that do changes start the
 * timer. When the timer fires, Save gives the passwords to the store and writes the rest as XML.
 * Change actions also pass values on to the proxy settings, the contact list and the system's
 * autorun entry. A process-wide pointer gives other code access to the current object without
 * owning it.
 */
#include "uOptions.h"

#include "core/uCodePage.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "core/uProxySettings.h"
#include "core/uUserCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
TOptions* options = nullptr;

// The stored form of the login: each entry stands for the decimal text of its index. Every
// entry is a consonant followed by a vowel, so no entry can be read across the boundary of
// two others and unscrambling restores exactly what scrambling made.
const char* const scrambleTable[26] = {"ba", "ce", "di", "fo", "gu", "hy", "je", "ki", "lo",
                                       "mu", "ny", "pa", "qi", "ro", "su", "ty", "va", "we",
                                       "xo", "zu", "by", "ca", "de", "fi", "go", "hu"};

QString BoolText(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

// Follows the current floating-point rounding mode, which is half to even by default: 340.5 gives
// 340 and 341.5 gives 342.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QSize PrimaryScreenSize();

// A number outside the 32-bit range reads as 0, like a missing one. The placement is kept on
// the screen right away, so a position no screen has is never written back.
void ReadPlacement(const TXmlElement* e, WindowPlacement& p) {
    // A missing element leaves the placement as it was, so the defaults set by FixDefaults survive
    // for the main window.
    if (!e)
        return;
    auto number = [e](const char* name) { return e->Attribute(QLatin1String(name)).trimmed().toInt(); };
    p.Left = number("Left");
    p.Top = number("Top");
    p.Width = std::max(0, number("Width"));
    p.Height = std::max(0, number("Height"));
    // Only the first character counts, so "1", "True" and "yes" all mean maximized; an empty or
    // absent attribute means not maximized.
    const QString m = e->Attribute(QStringLiteral("Maximized"));
    p.Maximized = !m.isEmpty() && (m.at(0) == u'1' || m.at(0).toUpper() == u'T' || m.at(0).toUpper() == u'Y');
    const QSize screen = PrimaryScreenSize();
    // Without a known screen the largest int stands in for both sides. Negative positions still
    // become 0, and sizes are left alone.
    if (screen.isValid())
        ClampPlacementToScreen(p, screen.width(), screen.height());
    else
        ClampPlacementToScreen(p, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
}

// The attribute names must match those ReadPlacement asks for, since a name it doesn't find reads
// as 0.
void WritePlacement(TXmlElement* parent, const QString& name, const WindowPlacement& p) {
    TXmlElement* e = parent->AppendChild(name);
    e->SetAttribute(QStringLiteral("Left"), QString::number(p.Left));
    e->SetAttribute(QStringLiteral("Top"), QString::number(p.Top));
    e->SetAttribute(QStringLiteral("Width"), QString::number(p.Width));
    e->SetAttribute(QStringLiteral("Height"), QString::number(p.Height));
    e->SetAttribute(QStringLiteral("Maximized"), p.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
}

QSize PrimaryScreenSize() {
    // The primary screen can be asked for only when a GUI application object exists. Under a plain
    // QCoreApplication, or with none, the result is an invalid size of -1 by -1, which callers
    // have to expect.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}
} // namespace

TOptions* Options() { return options; }
void SetOptions(TOptions* o) {
    // The pointer is borrowed: whoever created the object still has to destroy it. Passing null
    // also detaches the contacts from ShowOffline.
    options = o;
    // The contacts follow this settings object's ShowOffline.
    SetShowOfflineOption(o ? o->ShowOffline : nullptr);
}

// Sizes are cut before the right and bottom edges are checked, so for a non-negative screen size
// moving a window back can't give a negative position. With a screen height of 1080, Top 900 and
// Height 400 reach 1300, so Top becomes 1080 - 400 = 680.
void ClampPlacementToScreen(WindowPlacement& p, int screenWidth, int screenHeight) {
    if (p.Top < 0)
        p.Top = 0;
    if (p.Left < 0)
        p.Left = 0;
    // Stored numbers may be anything: the sums are taken in 64 bits.
    p.Height = std::min(p.Height, std::max(screenHeight, 0));
    p.Width = std::min(p.Width, std::max(screenWidth, 0));
    if (qint64(p.Top) + p.Height > screenHeight)
        p.Top = screenHeight - p.Height;
    if (qint64(p.Left) + p.Width > screenWidth)
        p.Left = screenWidth - p.Width;
}

TOptions::TOptions(const QString& dataFolder, std::unique_ptr<ICredentialStore> store)
    : TOptionsBase(QString()), dataFolderOverride_(dataFolder), store_(std::move(store)) {
    // From here on store_ is never null, so the secret methods use it without a check.
    if (!store_)
        store_ = std::make_unique<TMemoryCredentialStore>();

    CloseToTray = AddBoolean(QStringLiteral("CloseToTray"), true);
    UseSound = AddBoolean(QStringLiteral("UseSound"), true);
    UsePopup = AddBoolean(QStringLiteral("UsePopup"), true);
    ShowOnTaskbar = AddBoolean(QStringLiteral("ShowOnTaskbar"), false);
    SendMsgByEnter = AddBoolean(QStringLiteral("SendMsgByEnter"), true);
    SavePassword = AddBoolean(QStringLiteral("SavePassword"), true);
    Autorun = AddBoolean(QStringLiteral("Autorun"), true, [](const bool& v) { ApplyAutorun(v); });
    UseUnreadGrayFont = AddBoolean(QStringLiteral("UseUnreadGrayFont"), true);
    ShowStatusesInChat = AddBoolean(QStringLiteral("ShowStatusesInChat"), true);
    PopupOverFullscreen = AddBoolean(QStringLiteral("PopupOverFullscreen"), false);
    SpellCheck = AddBoolean(QStringLiteral("SpellCheck"), true);
    VisibleGroups = AddBoolean(QStringLiteral("VisibleGroups"), true);
    KeepArchive = AddBoolean(QStringLiteral("KeepArchive"), true);
    LoadWholeHistory = AddBoolean(QStringLiteral("LoadWholeHistory"), true);
    UserpicSize = AddInteger(QStringLiteral("UserpicSize"), 32);
    HeightSendTextEdit = AddInteger(QStringLiteral("HeightSendTextEdit"), 122);
    ListSort = AddInteger(QStringLiteral("ListSort"), 0);
    SmilesPack = AddString(QStringLiteral("SmilesPack"), QStringLiteral("Vuvazev"));

    BuddyList = AddSection(QStringLiteral("BuddyList"));
    AlphaNoActive = BuddyList->AddBoolean(QStringLiteral("AlphaNoActive"), true);
    UserpicShow = BuddyList->AddBoolean(QStringLiteral("UserpicShow"), true);
    StateShow = BuddyList->AddBoolean(QStringLiteral("StateShow"), false);
    // The callback is looked up at the moment of the change, not captured here, because it is
    // still empty while the options are being built and may be set at any later time.
    ShowOffline = BuddyList->AddBoolean(QStringLiteral("ShowOffline"), true, [this](const bool&) {
        if (RefreshContactVisibility)
            RefreshContactVisibility();
    });
    ShowStatus = BuddyList->AddBoolean(QStringLiteral("ShowStatus"), true, [this](const bool&) {
        if (UpdateContactRowHeights)
            UpdateContactRowHeights();
    });
    StayOnTop = BuddyList->AddBoolean(QStringLiteral("StayOnTop"), true);
    Magnet = BuddyList->AddBoolean(QStringLiteral("Magnet"), true);
    ShowFeeds = BuddyList->AddBoolean(QStringLiteral("ShowFeeds"), true);
    AlphaValue = BuddyList->AddInteger(QStringLiteral("AlphaValue"), 255);
    UserpicPos = BuddyList->AddInteger(QStringLiteral("UserpicPos"), 0);
    CaptionsPos = BuddyList->AddInteger(QStringLiteral("CaptionsPos"), 1);
    StatePos = BuddyList->AddInteger(QStringLiteral("StatePos"), 2);
    // The three positions of a contact row's parts stay a permutation of 0, 1 and 2: taking a
    // position another part holds moves that part to the one left free.
    for (TOptionsI* position : {UserpicPos, CaptionsPos, StatePos})
        position->Subscribe(this, [this, position](const int& v) { KeepPositionsDistinct(position, v); });

    Proxy = AddSection(QStringLiteral("Proxy"));
    // Each proxy option's action edits one field and leaves the others as they are. The value is
    // captured by reference, so the edit must run before ChangeProxySettings returns.
    UseProxy = Proxy->AddBoolean(QStringLiteral("UseProxy"), false, [](const bool& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.enabled = v; });
    });
    ProxyAuth = Proxy->AddBoolean(QStringLiteral("ProxyAuth"), false, [](const bool& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.authenticate = v; });
    });
    ProxyNTMLAuth = Proxy->AddBoolean(QStringLiteral("ProxyNTMLAuth"), false, [](const bool& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.ntlm = v; });
    });
    ProxyPort = Proxy->AddInteger(QStringLiteral("ProxyPort"), 80, [](const int& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.port = v; });
    });
    ProxyHost = Proxy->AddString(QStringLiteral("ProxyHost"), QString(), [](const QString& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.host = v; });
    });
    ProxyUser = Proxy->AddString(QStringLiteral("ProxyUser"), QString(), [](const QString& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.user = v; });
    });
    ProxyPass = Proxy->AddString(QStringLiteral("ProxyPass"), QString(), [](const QString& v) {
        ChangeProxySettings([&v](TProxySettings& p) { p.password = v; });
    });

    saveTimer_ = std::make_unique<QTimer>();
    // A single shot with restarts is what turns a burst of changes into one save.
    saveTimer_->setSingleShot(true);
    QObject::connect(saveTimer_.get(), &QTimer::timeout, [this] { Save(); });
    // This must come after the last option and section is added: it walks the lists as they stand
    // now, so an option added later would not schedule a save.
    SaveOnChanges(*this);

    FixDefaults();
}

// Goes down through nested sections, so options in BuddyList and Proxy are covered too. The
// timer's address serves as the subscription owner, which keeps these subscriptions distinct from
// those the position options made with this object as owner.
void TOptions::SaveOnChanges(const TOptionsBase& section) {
    const void* owner = saveTimer_.get();
    for (const auto& o : section.Booleans())
        o->Subscribe(owner, [this](const bool&) { ScheduleSave(); });
    for (const auto& o : section.Integers())
        o->Subscribe(owner, [this](const int&) { ScheduleSave(); });
    for (const auto& o : section.Strings())
        o->Subscribe(owner, [this](const QString&) { ScheduleSave(); });
    for (const auto& s : section.Sections())
        SaveOnChanges(*s);
}

// Starting a running timer begins its delay again, so with 3000 ms, changes at 0 and 2000 ms lead
// to one save at 5000 ms. Before Load has finished nothing is scheduled, so defaults can't replace
// a file that hasn't been read yet.
void TOptions::ScheduleSave() {
    if (saveOnChange_)
        saveTimer_->start(SaveDelayMs);
}

TOptions::~TOptions() {
    // Only the current object clears the global pointer; destroying another instance leaves it in
    // place. A save still pending is dropped along with the timer, so a caller that needs it has
    // to call Save first.
    if (options == this)
        SetOptions(nullptr);
}

// Relies on the positions having been a permutation before the change. Since 0 + 1 + 2 = 3, the
// free place is 3 minus the two taken ones. From 0, 1, 2, setting UserpicPos to 2 collides with
// StatePos, which moves to 3 - 2 - 1 = 0. A value neither other part holds moves nothing.
void TOptions::KeepPositionsDistinct(TOptionsI* changed, int value) {
    TOptionsI* positions[] = {UserpicPos, CaptionsPos, StatePos};
    TOptionsI* others[2];
    int n = 0;
    for (TOptionsI* p : positions)
        if (p != changed)
            others[n++] = p;
    if (others[0]->Value() == value)
        others[0]->SetValue(3 - value - others[1]->Value());
    else if (others[1]->Value() == value)
        others[1]->SetValue(3 - value - others[0]->Value());
}

void TOptions::ForgetAccount() {
    Account.Login.clear();
    Account.Password.clear();
    // The stored password is removed at once rather than at the delayed save; the login leaves the
    // file with the next save. Caption is kept.
    WriteSecrets();
    ScheduleSave();
}

void TOptions::FixDefaults() {
    QString folder = dataFolderOverride_;
    if (folder.isEmpty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        folder = base.isEmpty() ? QStringLiteral("Taq") : base + QStringLiteral("/Taq");
    }
    // The path is made absolute and cleaned because it is also part of the secrets' keys: "Taq"
    // and "x/../Taq" must lead to the same entries. The trailing separator is needed since
    // OptionsFile appends the file name directly.
    DataPath = WithTrailingSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
    MakeDataFolder(DataPath);
    SetDataFolder(DataPath);

    const QSize screen = PrimaryScreenSize();
    MainForm = WindowPlacement();
    MainForm.Height = 400;
    MainForm.Width = 180;
    // Places the window 100 pixels from the right edge and centred vertically: 1920 by 1080 gives
    // Left 1640 and Top 340. With no screen the size is -1 by -1 and both results are raised to 0.
    MainForm.Left = std::max(0, screen.width() - 180 - 100);
    MainForm.Top = std::max(0, RoundHalfEven((screen.height() - 400) / 2.0));
    Popups.fill(true);
    Sounds.fill(true);
}

void TOptions::Load() {
    // Puts the plain fields back to their defaults first, because reading overwrites only what the
    // file contains.
    FixDefaults();
    RemoveStaleSaveFiles(OptionsFile());
    QFile file(OptionsFile());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("Options.xml: %1").arg(file.errorString()));
        } else if (!LoadFromXml(file.readAll())) {
            // Keep the unreadable file aside so that no save overwrites the only copy.
            file.close();
            const QString aside = SetFileAside(OptionsFile());
            Log(QStringLiteral("Options.xml не прочитан, сохранён как %1").arg(QFileInfo(aside).fileName()));
        }
    }
    if (UpdateContactRowHeights)
        UpdateContactRowHeights();
    // Set last, so options changed by the first load don't schedule a save of what was just read.
    // It is set even when the file was absent or unreadable, so later changes are still kept.
    saveOnChange_ = true;
}

// Returns false only when the bytes can't be parsed, and then nothing has been changed. Missing or
// unreadable parts inside a parsed document don't make it fail.
bool TOptions::LoadFromXml(const QByteArray& bytes) {
    QString error;
    const std::unique_ptr<TXmlElement> root = ParseXml(bytes, &error);
    if (!root)
        return false;

    // The typed options come first because ReadSecrets later depends on the loaded values of
    // SavePassword and ProxyPass.
    LoadFromNode(root.get());
    if (const TXmlElement* popups = root->FindChild(QStringLiteral("Popups"))) {
        // Switches are stored by index as p0 to p3. One that is missing or has unreadable text
        // keeps its current value.
        for (std::size_t i = 0; i < Popups.size(); ++i)
            if (const TXmlElement* e = popups->FindChild(QStringLiteral("p%1").arg(i)))
                if (auto v = ReadBoolText(e->Text()))
                    Popups[i] = *v;
    }
    if (const TXmlElement* sounds = root->FindChild(QStringLiteral("Sounds"))) {
        for (std::size_t i = 0; i < Sounds.size(); ++i)
            if (const TXmlElement* e = sounds->FindChild(QStringLiteral("s%1").arg(i)))
                if (auto v = ReadBoolText(e->Text()))
                    Sounds[i] = *v;
    }

    bool loginReadable = true;
    bool passwordInFile = false;
    if (const TXmlElement* account = root->FindChild(QStringLiteral("Account"))) {
        auto text = [account](const char* name) {
            const TXmlElement* e = account->FindChild(QLatin1String(name));
            return e ? e->Text() : QString();
        };
        Account.Caption = text("Caption");
        QString login;
        QString password;
        // A missing Login element gives an empty text, which unscrambles successfully to an empty
        // login, so it doesn't count as unreadable.
        loginReadable = UnscrambleText(text("Login"), login);
        // An older file may still carry the scrambled password: it is read once and moved to
        // the credential store, and never written back to the file.
        passwordInFile = account->FindChild(QStringLiteral("Password")) != nullptr;
        // An unreadable password spoils the login as well: the two are accepted or dropped
        // together, so a half-read account is never kept.
        if (passwordInFile && !UnscrambleText(text("Password"), password))
            loginReadable = false;
        if (loginReadable) {
            Account.Login = login;
            Account.Password = password;
        } else {
            Account.Login.clear();
            Account.Password.clear();
        }
    }
    ReadPlacement(root->FindChild(QStringLiteral("MainForm")), MainForm);
    ReadPlacement(root->FindChild(QStringLiteral("MessagesForm")), MessagesForm);
    // Comes after the account block, which has just overwritten the password with the file's or
    // with an empty one; reading the store earlier would lose its answer.
    ReadSecrets(loginReadable, passwordInFile);
    return true;
}

// The data folder is part of the key, as in "account@" followed by DataPath, so copies of the
// program with different folders keep separate secrets.
QString TOptions::SecretKey(const QString& what) const { return what + QLatin1Char('@') + DataPath; }

void TOptions::ReadSecrets(bool loginReadable, bool passwordInFile) {
    const QString accountKey = SecretKey(QStringLiteral("account"));
    // A password element in the file takes precedence: the store is then not read, even if that
    // password is unreadable or SavePassword is off. The written... fields stay unset here, so the
    // first WriteSecrets hands over both secrets again, whatever these writes returned.
    if (passwordInFile) {
        if (loginReadable && SavePassword->Value() && !Account.Password.isEmpty())
            store_->Write(accountKey, Account.Password);
    } else if (loginReadable && SavePassword->Value()) {
        if (auto secret = store_->Read(accountKey))
            Account.Password = *secret;
    }
    const QString proxyKey = SecretKey(QStringLiteral("proxy"));
    // A proxy password found in the file is moved to the store, which ToXml relies on when it
    // leaves it out. One from the store goes through SetValue so that the option's change action
    // runs.
    if (!ProxyPass->Value().isEmpty())
        store_->Write(proxyKey, ProxyPass->Value());
    else if (auto secret = store_->Read(proxyKey))
        ProxyPass->SetValue(*secret);
}

void TOptions::WriteSecrets() {
    // Settings are saved often, and the system's store may take its time over each question:
    // it is asked only for a secret that changed since it was last written.
    auto put = [this](const QString& what, const QString& secret, std::optional<QString>& written) {
        // An unset optional equals no string, not even an empty one. The first call therefore
        // always reaches the store, and an empty secret then removes an entry left from an earlier
        // run.
        if (written == secret)
            return;
        const QString key = SecretKey(what);
        // The secret is remembered only when the store reports success, so a failed write or
        // removal is tried again at the next save.
        if (secret.isEmpty() ? store_->Remove(key) : store_->Write(key, secret))
            written = secret;
    };
    // With SavePassword off an empty secret is passed, which deletes the stored password while the
    // one in memory stays usable for this run.
    put(QStringLiteral("account"), SavePassword->Value() ? Account.Password : QString(), writtenAccountSecret_);
    put(QStringLiteral("proxy"), ProxyPass->Value(), writtenProxySecret_);
}

QByteArray TOptions::ToXml() const {
    TXmlElement root(QStringLiteral("Options"));
    // This writes the whole option tree, ProxyPass included, so the password has to be taken out
    // again before the document is formatted.
    SaveToNode(&root);
    if (TXmlElement* proxy = root.FindChild(QStringLiteral("Proxy")))
        if (const TXmlElement* pass = proxy->FindChild(QStringLiteral("ProxyPass")))
            proxy->RemoveChild(pass);

    TXmlElement* popups = root.AppendChild(QStringLiteral("Popups"));
    for (std::size_t i = 0; i < Popups.size(); ++i)
        popups->AppendChild(QStringLiteral("p%1").arg(i))->SetText(BoolText(Popups[i]));
    TXmlElement* sounds = root.AppendChild(QStringLiteral("Sounds"));
    for (std::size_t i = 0; i < Sounds.size(); ++i)
        sounds->AppendChild(QStringLiteral("s%1").arg(i))->SetText(BoolText(Sounds[i]));

    TXmlElement* account = root.AppendChild(QStringLiteral("Account"));
    account->AppendChild(QStringLiteral("Caption"))->SetText(Account.Caption);
    // Only the login is written. The account password is deliberately absent, as its place is the
    // credential store.
    account->AppendChild(QStringLiteral("Login"))->SetText(ScrambleText(Account.Login));

    WritePlacement(&root, QStringLiteral("MainForm"), MainForm);
    WritePlacement(&root, QStringLiteral("MessagesForm"), MessagesForm);
    // LoadFromXml reads an absent Caption or Login within Account as an empty string, so those
    // need no empty elements.
    root.RemoveEmptyChildren();
    return FormatXml(root);
}

bool TOptions::Save() {
    // An explicit save covers a pending delayed one, so the timer is stopped to avoid writing the
    // same state twice.
    saveTimer_->stop();
    WriteSecrets();
    // The folder is ensured at each save, as it may have been deleted while the program was
    // running.
    MakeDataFolder(DataPath);
    const bool ok = WriteFileAtomically(OptionsFile(), ToXml());
    if (!ok)
        Log(QStringLiteral("Options.xml не записан"));
    // The result speaks only for the file; a secret the store refused doesn't show in it.
    return ok;
}

bool TOptions::PopupWanted(int kind) const {
    // The range is checked before indexing, so a kind outside 0 to 3 is simply not wanted.
    return UsePopup->Value() && kind >= 0 && kind < int(Popups.size()) && Popups[kind];
}

bool TOptions::SoundWanted(int kind) const {
    return UseSound->Value() && kind >= 0 && kind < int(Sounds.size()) && Sounds[kind];
}

QString TOptions::ScrambleText(const QString& text) {
    QString digits;
    // Each byte becomes exactly three digits, since UnscrambleText cuts the text in threes. The
    // cast matters where char is signed: byte 223 would otherwise be printed as -33.
    for (char b : ToAnsi(text))
        digits += QStringLiteral("%1").arg(static_cast<unsigned char>(b), 3, 10, QLatin1Char('0'));
    // Going down from 25 replaces two-digit numbers before single digits can break them up. For
    // "x", byte 120, the digits "120" become "1by" at 20 and then "ceby" at 1.
    for (int n = 25; n >= 0; --n)
        digits.replace(QString::number(n), QLatin1String(scrambleTable[n]), Qt::CaseInsensitive);
    return digits;
}

// Reverses the table first, so "ceby" becomes "ce20", then "120", then the byte for "x". Plain
// digits pass through unchanged and are accepted too. An empty input gives an empty text and true;
// on failure the output argument is left untouched.
bool TOptions::UnscrambleText(const QString& stored, QString& text) {
    QString digits = stored;
    for (int n = 25; n >= 0; --n)
        digits.replace(QLatin1String(scrambleTable[n]), QString::number(n), Qt::CaseInsensitive);
    // Restores leading zeros that got lost, so "65" is read as "065".
    while (digits.size() % 3 != 0)
        digits.prepend(u'0');
    QByteArray bytes;
    for (int i = 0; i < digits.size(); i += 3) {
        bool ok = false;
        const int value = digits.mid(i, 3).toInt(&ok);
        // Besides values above 255 such as "999", this refuses groups like "+12", which toInt
        // would accept; hence the separate check that the first character is a digit.
        if (!ok || value < 0 || value > 255 || !digits.at(i).isDigit())
            return false;
        bytes.append(static_cast<char>(value));
    }
    text = FromAnsi(bytes);
    return true;
}

QString AutorunEntryPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/taq.desktop");
}

namespace {
// A value of a desktop entry's string type: backslashes and control characters escaped.
QString DesktopEntryString(QString text) {
    // Backslashes must be doubled first. Done last, that step would also double the ones just
    // added for newline, tab and carriage return.
    return text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\t', QLatin1String("\\t"))
        .replace(u'\r', QLatin1String("\\r"));
}

// One quoted argument of Exec: inside the quotes ", `, $ and \ take a backslash and % is
// doubled (it starts a field code); the string escaping applies on top of that.
QString DesktopEntryArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += c;
    }
    quoted += u'"';
    return DesktopEntryString(quoted);
}
} // namespace

// TryExec holds a bare path and gets only the string escaping, while Exec is a command line and
// needs quoting as well. Both values are filled in by a single arg call, so a "%2" within the path
// isn't taken for a placeholder.
QByteArray AutorunEntry(const QString& executable) {
    // TryExec lets the desktop skip the entry once the program is gone (the package removed).
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Taq\nTryExec=%1\nExec=%2\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(DesktopEntryString(executable), DesktopEntryArgument(executable))
        .toUtf8();
}

// Runs as the change action of the Autorun option. Both branches can be repeated: enabling
// overwrites the entry with the current program path, and disabling when there is no entry does
// nothing.
void ApplyAutorun(bool enabled) {
#ifdef Q_OS_WIN
    QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                  QSettings::NativeFormat);
    if (enabled)
        run.setValue(QStringLiteral("Taq"), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    else
        run.remove(QStringLiteral("Taq"));
#else
    const QString path = AutorunEntryPath();
    if (!enabled) {
        QFile::remove(path);
        return;
    }
    // The program's path is known only while an application object exists. Without it the method
    // returns and leaves an existing entry as it is.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (exe.isEmpty())
        return;
    // The autostart folder may not exist yet in a fresh user profile, and the entry can't be
    // written without it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteFileAtomically(path, AutorunEntry(exe));
#endif
}
