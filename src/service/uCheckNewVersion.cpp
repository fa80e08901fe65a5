/*
 * Fetches a version file on a worker thread, compares its first line with the program's own
 * version and passes the remaining lines to the installed callback on the main thread. A failed
 * request ends the thread silently.
 */
#include "uCheckNewVersion.h"

#include "core/uEndpoints.h"
#include "core/uMainThread.h"
#include "service/AsyncHttp.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
std::function<void(const QString&)> windowShower;

void ShowUpdateWindow(const QString& notes) {
    if (windowShower)
        windowShower(notes);
}
} // namespace

void TCheckNewVersion::SetWindowShower(std::function<void(const QString&)> shower) { windowShower = std::move(shower); }

std::optional<QString> TCheckNewVersion::NotesToShow(const QString& versionFile) {
    QString text = versionFile;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(u'\n');
    if (text.isEmpty() || lines.isEmpty())
        return std::nullopt;
    const QString version = lines.first().trimmed();
    // Any difference counts, even an older version. A file holding just "4" gives empty notes,
    // which still count as something to show.
    if (version.isEmpty() || version == OwnVersion() || version == QLatin1String("3"))
        return std::nullopt;
    lines.removeFirst();
    return lines.join(u'\n');
}

TCheckNewVersion* TCheckNewVersion::Start() {
    auto* check = new TCheckNewVersion();
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    check->start();
    return check;
}

// The pointer must still be valid: once a finished check's deferred deletion has run, it dangles.
void TCheckNewVersion::StopAndWait(TCheckNewVersion* check) {
    if (!check)
        return;
    // Must precede the wait: the check may itself be waiting for the main thread, which would be
    // blocked here.
    TAsyncHttp::InterruptThread(check);
    // Once it has ended its own deferred release is still queued; deleting it here drops that.
    if (check->wait(StopWaitMs))
        delete check;
}

void TCheckNewVersion::run() {
    TAsyncHttp http(Endpoints().update + QStringLiteral("/taq.ver"));
    http.SetMaxBodySize(TBodyCap::Small);
    const THttpResult result = http.GetText();
    if (!result.ok)
        return;
    const std::optional<QString> notes = NotesToShow(QString::fromUtf8(http.ResponseBytes()));
    if (!notes)
        return;
    const QString text = *notes;
    RunInMainThread([&] {
        if (!QCoreApplication::closingDown())
            ShowUpdateWindow(text);
    });
    // No outside hit counter is called.
}
