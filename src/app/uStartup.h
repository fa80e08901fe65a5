#pragma once
#include <QString>
#include <QStringList>

class TfrmMain;
class TfrmOptions;

// What the command line asks for.
struct TCommandLine {
    QString dataDir;     // --data-dir DIR
    bool openLog = false; // --log
    QString account;     // --account LOGIN: sign in with this login (password from TAQ_PASSWORD)
    QString error;       // a bad argument, told on stderr
};

TCommandLine ParseCommandLine(const QStringList& arguments);

// The settings window's part in the program: its "Сменить учетную запись" changes the main
// window's account, the sign-in window's proxy button and the main window's settings actions
// show it.
void ConnectSettingsWindow(TfrmMain& main, TfrmOptions& options);

// The application object's name and behaviour, set right after it is made: named "Taq", it
// goes on with no window shown (the tray), and it leaves window captions as they are.
void SetUpApplication();

// The whole life of the program: module start, single-instance check, windows, message loop,
// shutdown. Returns the process exit status.
int RunTaq(int argc, char** argv);
