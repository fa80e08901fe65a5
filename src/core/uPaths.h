#pragma once
#include <QString>

// The two base folders of the program. Both paths end with a separator.
//  - program folder: beside the executable; read-only resources (Images, Sound, Smiles, ...);
//  - data folder: the user's Taq folder (Options.xml, users.xml, Cache, Image).
QString ProgramFolder();
// The program folder of an executable in this folder: the folder itself when the resources lie
// beside it (the build tree), else the installed data folder relative to it (bin/../share/taq).
QString ProgramFolderOf(const QString& executableFolder);
void SetProgramFolder(const QString& folder);
QString DataFolder();
void SetDataFolder(const QString& folder);

// Appends a trailing '/' when missing.
QString WithTrailingSeparator(const QString& folder);
