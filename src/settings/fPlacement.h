#pragma once
#include "settings/uOptions.h"

class QWidget;

// Puts a window where its saved placement says (moved inside the primary screen; the record
// is corrected too) and maximises it when it was. Does nothing for an unset placement.
void ApplyPlacement(WindowPlacement& placement, QWidget* window);
// Records whether the window is maximised, and its bounds only while it is in normal state.
void CapturePlacement(WindowPlacement& placement, const QWidget* window);
