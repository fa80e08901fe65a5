#include "uPaths.h"

#include <QCoreApplication>

namespace {
QString programFolder;
QString dataFolder;
} // namespace

QString WithTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString ProgramFolder() {
    if (programFolder.isEmpty()) {
        const QString fromEnv = qEnvironmentVariable("TAQ_PROGRAM_DIR");
        if (!fromEnv.isEmpty())
            return WithTrailingSeparator(fromEnv);
        if (QCoreApplication::instance())
            return WithTrailingSeparator(QCoreApplication::applicationDirPath());
    }
    return programFolder;
}

void SetProgramFolder(const QString& folder) { programFolder = WithTrailingSeparator(folder); }
QString DataFolder() { return dataFolder; }
void SetDataFolder(const QString& folder) { dataFolder = WithTrailingSeparator(folder); }
