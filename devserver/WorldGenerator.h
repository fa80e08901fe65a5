#pragma once
#include <QJsonObject>

// Makes a world in the file format of WorldFile.h: the account demo@taq.local (password
// "demo") with `friends` friends in a few friend lists, a second account test@taq.local,
// communities, statuses, media and generated histories. The same arguments give the same world.
// `longHistories` stretches the generated conversations for benchmarks.
QJsonObject GenerateWorld(int friends, bool longHistories);
