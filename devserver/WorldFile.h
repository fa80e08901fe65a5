#pragma once
#include <QString>

class World;
class QJsonObject;

// Reads a world from its JSON form (devserver/README.md describes it). Returns an error text,
// empty on success. Times in the file are "ago" seconds before the moment of loading, so a
// world looks fresh whenever it is started.
QString LoadWorld(World& world, const QString& path);
QString LoadWorldJson(World& world, const QJsonObject& root);
