/*
 * Resolves the program's two base folders from process-wide strings, keeping the trailing
 * separator on each so that callers can append a file name directly. The program folder comes from
 * the value set explicitly, then from the environment, then from the executable's place; the data
 * folder stays empty until it is set. Folder creation is separate from both: it takes a path and
 * does not change the stored ones.
 */
#include "uPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString programFolder;
QString dataFolder;
} // namespace

QString WithTrailingSeparator(const QString& folder) {
    // An empty folder stays empty: as "/" it would name the file system's root, and ProgramFolder
    // reads empty as "not set".
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString ProgramFolderOf(const QString& executableFolder) {
    const QDir beside(executableFolder);
    if (beside.exists(QStringLiteral("Images")))
        return WithTrailingSeparator(beside.absolutePath());
#ifdef TAQ_INSTALLED_PROGRAM_DIR
    const QDir installed(beside.filePath(QStringLiteral(TAQ_INSTALLED_PROGRAM_DIR)));
    // With ../share/taq, an executable in /usr/bin is checked against /usr/bin/../share/taq, and
    // cleanPath then gives /usr/share/taq.
    if (installed.exists(QStringLiteral("Images")))
        return WithTrailingSeparator(QDir::cleanPath(installed.absolutePath()));
#endif
    return WithTrailingSeparator(beside.absolutePath());
}

QString ProgramFolder() {
    if (programFolder.isEmpty()) {
        const QString fromEnv = qEnvironmentVariable("TAQ_PROGRAM_DIR");
        if (!fromEnv.isEmpty())
            return WithTrailingSeparator(fromEnv);
        // Before the application object exists there is no executable folder to ask for. The empty
        // string is returned and the static stays unset, so a later call can still find the
        // folder.
        if (QCoreApplication::instance()) {
            // Looked up once: the executable does not move while it runs.
            static const QString found = ProgramFolderOf(QCoreApplication::applicationDirPath());
            return found;
        }
    }
    return programFolder;
}

void SetProgramFolder(const QString& folder) { programFolder = WithTrailingSeparator(folder); }
QString DataFolder() { return dataFolder; }
void SetDataFolder(const QString& folder) { dataFolder = WithTrailingSeparator(folder); }

namespace {
const QFileDevice::Permissions UserOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
} // namespace

bool MakePrivateFolder(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    if (QFileInfo(path).isDir())
        return true;
    const QFileInfo info(path);
    // Parents get default permissions, only the last folder UserOnly. The second isDir accepts a
    // folder that someone else made between the check above and mkdir.
    return QDir().mkpath(info.absolutePath()) && (QDir().mkdir(path, UserOnly) || QFileInfo(path).isDir());
}

bool MakeDataFolder(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    if (!QFileInfo(path).isDir())
        return MakePrivateFolder(path);
    const QDir dir(path);
    if (dir.exists(QStringLiteral("Options.xml")) || dir.exists(QStringLiteral("users.xml")))
        QFile::setPermissions(path, UserOnly);
    return true;
}
