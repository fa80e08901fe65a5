#pragma once
// Whether the desktop blends translucent windows with what lies below them. An X11 desktop
// without a compositing manager shows a window's transparent pixels as black, so such windows
// cut their shape out instead.

bool DesktopCompositesWindows();
