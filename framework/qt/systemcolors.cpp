/*
 * Maps the framework's system colour names onto palette roles, and installs that mapping, packed
 * into 32 bits, as the colour source.
 */
#include "framework/qt/systemcolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace quorel {

QColor SystemQColor(TSystemColor color) {
  const QPalette palette = QGuiApplication::palette();
  switch (color) {
    case TSystemColor::clBtnFace: return palette.color(QPalette::Button);
    case TSystemColor::clBtnHighlight: return palette.color(QPalette::Light);
    case TSystemColor::clBtnShadow: return palette.color(QPalette::Dark);
    case TSystemColor::clAppWorkSpace: return palette.color(QPalette::Mid);
    case TSystemColor::clWindowText: return palette.color(QPalette::WindowText);
  }
  return {};
}

void InstallPaletteSystemColors() {
  SetSystemColorSource([](TSystemColor color) {
    const QColor c = SystemQColor(color);
    // Red goes in the low byte, green in the next and blue above it, so pure red (255, 0, 0) packs
    // to 0x0000FF.
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
  });
}

}  // namespace quorel
