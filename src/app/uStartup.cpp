#include "uStartup.h"

#include "app/fFullLog.h"
#include "app/uArchiveHost.h"
#include "app/uLanguage.h"
#include "app/uSingleInstance.h"
#include "app/uTermination.h"
#include "conversations/fNewsHistory.h"
#include "core/uEndpoints.h"
#include "core/uLog.h"
#include "core/uPaths.h"
#include "core/uStatusCore.h"
#include "images/uSkins.h"
#include "core/uUserCore.h"
#include "core/uVersion.h"
#include "images/uImageCache.h"
#include "images/uUserpic.h"
#include "mainwindow/uMain.h"
#include "notifications/uPopup.h"
#include "notifications/uSound.h"
#include "platform/os/uDisplayPlatform.h"
#include "service/VKAuth.h"
#include "service/formUpdate.h"
#include "settings/fAccount.h"
#include "settings/fCaptcha.h"
#include "settings/fOptions.h"
#include "settings/fPlacement.h"
#include "settings/uOptions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine cl;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--data-dir")) {
            if (i + 1 >= arguments.size()) {
                cl.error = QStringLiteral("--data-dir needs a folder");
                return cl;
            }
            cl.dataDir = arguments[++i];
        } else if (a == QLatin1String("--log")) {
            cl.openLog = true;
        } else if (a == QLatin1String("--account")) {
            if (i + 1 >= arguments.size()) {
                cl.error = QStringLiteral("--account needs a login");
                return cl;
            }
            cl.account = arguments[++i];
        }
    }
    return cl;
}

namespace {
QString DefaultDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QStringLiteral("Taq") : base + QStringLiteral("/Taq");
}

// Tahoma is what the windows ask for; a free one ships in the program folder for systems
// without it (the Debian package's is a link to the fonts package's file).
void RegisterFonts() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    const QDir fonts(ProgramFolder() + QStringLiteral("Fonts"));
    for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const QString path = fonts.filePath(name);
        Log((QFontDatabase::addApplicationFont(path) < 0 ? QStringLiteral("Font not loaded: %1")
                                                         : QStringLiteral("Font loaded: %1"))
                .arg(path));
    }
}

// The program's icon in every size the program folder has.
QIcon ProgramIcon() {
    QIcon icon;
    const QDir folder(ProgramFolder() + QStringLiteral("Images/Taq"));
    for (const QString& name : folder.entryList({QStringLiteral("taq_*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}

// The process-wide objects of module start, released in reverse order at module shutdown.
struct TModules {
    std::unique_ptr<TCachedImageList> pictureCache;
    std::unique_ptr<TOptions> options;
    std::unique_ptr<TLanguageTable> language;
    std::unique_ptr<TUserList> allUsers;
    std::unique_ptr<TUserList> unreadUsers;
    std::unique_ptr<TStatusList> globalStatuses;

    void Start(const QString& dataFolder) {
        SetLogSink(nullptr);
        LoadPopupBackground();
        OpenSound();
        pictureCache = std::make_unique<TCachedImageList>();
        SetPictureCache(pictureCache.get());
        LoadDefaultUserpic();
        options = std::make_unique<TOptions>(dataFolder, CreateSystemCredentialStore());
        SetOptions(options.get());
        options->Load();
        language = std::make_unique<TLanguageTable>();
        language->LoadFromFile(ProgramFolder() + QStringLiteral("Language/ru.lng"));
        SetLanguage(language.get());
        QDir().mkpath(options->DataPath + QStringLiteral("Cache"));
        QDir().mkpath(options->DataPath + QStringLiteral("Image"));
        allUsers = std::make_unique<TUserList>();
        allUsers->MakeUserpic = MakeContactUserpic;
        SetAllUsers(allUsers.get());
        unreadUsers = std::make_unique<TUserList>();
        SetUnreadUsers(unreadUsers.get());
        globalStatuses = std::make_unique<TStatusList>();
        SetGlobalStatusList(globalStatuses.get());
    }

    void Shutdown() {
        // The lists let go of their contacts and statuses; the controller released those.
        SetAllUsers(nullptr);
        allUsers.reset();
        SetGlobalStatusList(nullptr);
        globalStatuses.reset();
        SetUnreadUsers(nullptr);
        unreadUsers.reset();
        if (options)
            options->Save();
        SetLanguage(nullptr);
        language.reset();
        SetOptions(nullptr);
        options.reset();
        ReleaseDefaultUserpic();
        SetPictureCache(nullptr);
        pictureCache.reset();
        CloseSound();
        ReleasePopupBackground();
    }
};

// The windows of step 13, in creation order; destroyed in reverse. The profile card comes
// with the main window, which asks its profiles.
struct TWindows {
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TArchiveHost> archive; // the main window's controller outlives it
    std::unique_ptr<TfrmNewsHistory> newsHistory;
    std::unique_ptr<TfrmUpdate> update;
    std::unique_ptr<TfrmOptions> options;
    std::unique_ptr<TfrmFullLog> fullLog;

    void Create() {
        main = std::make_unique<TfrmMain>();
        TOptions* o = Options();
        archive =
            std::make_unique<TArchiveHost>(*main->Control(), DataFolder() + QStringLiteral("Archive"),
                                           o ? o->KeepArchive : nullptr, o ? o->LoadWholeHistory : nullptr);
        WireArchive(*archive, *main);
        newsHistory = std::make_unique<TfrmNewsHistory>();
        update = std::make_unique<TfrmUpdate>();
        options = std::make_unique<TfrmOptions>();
        ConnectSettingsWindow(*main, *options);
        options->OnClearArchive = [host = archive.get()] { host->ClearAll(); };
        SetDefaultCaptchaAsker(&AskCaptcha);
    }

    void Destroy() {
        if (fullLog) {
            SetLogSink(nullptr);
            fullLog.reset();
        }
        SetDefaultCaptchaAsker(nullptr);
        TfrmAccount::SetOptionsPageOpener(nullptr);
        options.reset();
        update.reset();
        newsHistory.reset();
        if (archive) {
            UnwireArchive(*main);
            archive.reset();
        }
        main.reset();
    }
};
} // namespace

void ConnectSettingsWindow(TfrmMain& main, TfrmOptions& options) {
    options.OnChangeAccount = [window = &main] { window->ChangeAccount(); };
    TfrmAccount::SetOptionsPageOpener([window = &options](int page) { window->ShowPage(page); });
    // The main window's settings button and menu item show the page last shown, which is
    // "Оповещение" the first time.
    main.OnShowSettings = [window = &options] { window->ShowPage(TfrmOptions::LastShownPage); };
}

void SetUpApplication() {
    QApplication::setApplicationName(QStringLiteral("Taq"));
    QApplication::setQuitOnLastWindowClosed(false);
    // No display name: the window system would append it to every caption but the main
    // window's ("Taq | Окно сообщений — Taq"), and the captions are the program's own.
}

int RunTaq(int argc, char** argv) {
    ChooseDisplayPlatform();
    QApplication app(argc, argv);
    SetUpApplication();

    const TCommandLine cl = ParseCommandLine(QApplication::arguments());
    QString endpointError = ApplyEndpointArguments(QApplication::arguments(), Endpoints());
    if (!cl.error.isEmpty() || !endpointError.isEmpty()) {
        std::fprintf(stderr, "taq: %s\n", qPrintable(cl.error.isEmpty() ? endpointError : cl.error));
        return 2;
    }
    const QString dataFolder = cl.dataDir.isEmpty() ? DefaultDataFolder() : QDir(cl.dataDir).absolutePath();

    // A second copy only brings the first one's window forward: it reads and writes nothing,
    // so it can never overwrite the running copy's settings.
    TSingleInstance instance(dataFolder);
    if (!instance.TryBecomeFirst()) {
        instance.AskRunningCopyToShow();
        return 0;
    }

    TModules modules;
    modules.Start(dataFolder);
    RegisterFonts();
    // Scripts (the demo, tests) sign in without the sign-in window: the login comes from the
    // command line, the password from the environment, never from the command line where
    // other users could read it. The variable is cleared so no child process inherits it.
    if (!cl.account.isEmpty()) {
        modules.options->Account.Login = cl.account;
        const QString password = qEnvironmentVariable("TAQ_PASSWORD");
        qunsetenv("TAQ_PASSWORD");
        if (!password.isEmpty())
            modules.options->Account.Password = password;
    }
    QApplication::setWindowIcon(ProgramIcon());

    TWindows windows;
    windows.Create();
    TfrmMain* mainWindow = windows.main.get();
    // Every window that listens picks up the skin's pictures.
    if (Skin())
        Skin()->NotifyChange();
    instance.onShowRequested = [mainWindow] { mainWindow->ShowAndRaise(); };
    TTerminationSignals termination([mainWindow] { mainWindow->Exit(); });

    if (cl.openLog) {
        windows.fullLog = std::make_unique<TfrmFullLog>();
        SetLogSink(windows.fullLog.get());
    }

    ApplyPlacement(modules.options->MainForm, mainWindow);
    mainWindow->ApplyStayOnTop();
    mainWindow->show();
    if (windows.fullLog) {
        windows.fullLog->CenterOn(mainWindow);
        windows.fullLog->show();
    }
    Log(QStringLiteral("Taq %1, %2").arg(ProgramVersion(), ProgramFolder()));

    const int status = app.exec();

    instance.Release();
    windows.Destroy();
    modules.Shutdown();
    return status;
}
