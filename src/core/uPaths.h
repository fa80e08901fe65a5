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

// Creates `folder` and the folders above it; the folder itself readable by the user only. True
// when it exists afterwards.
bool MakePrivateFolder(const QString& folder);
// The data folder, made as MakePrivateFolder does. One that exists and holds the program's own
// files (Options.xml, users.xml), made by an earlier version readable by everyone, is tightened
// the same way; any other existing folder (one the user named) keeps its mode.
bool MakeDataFolder(const QString& folder);

// Appends a trailing '/' when missing.
QString WithTrailingSeparator(const QString& folder);
