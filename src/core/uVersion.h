#pragma once
#include <QString>

// The program's version ("1.2"), set in one place: the build's project version.
QString ProgramVersion();
