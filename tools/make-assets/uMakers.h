#pragma once
#include "uDraw.h"
#include <QString>

// Each maker writes its share of the program folder's pictures under root (the resources folder).
void MakeIcons(const QString& root);
void MakePictures(const QString& root);
void MakeSmileys(const QString& root);

// The drawing of a skin icon by file name, in the 16-unit grid (pictures reuse a few).
DrawFn IconDrawing(const QString& name);
