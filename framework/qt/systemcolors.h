#pragma once
// The system colours from the application's palette: clBtnFace the button colour, clBtnHighlight its
// light shade, clBtnShadow its dark shade, clAppWorkSpace the mid shade, clWindowText the window text.
#include <QColor>

#include "framework/systemcolors.h"

namespace quorel {

QColor SystemQColor(TSystemColor color);
// Makes SystemColor answer from the palette (InstallQtFramework does this).
void InstallPaletteSystemColors();

}  // namespace quorel
