/*
 * Gives each system colour from the installed source when one is set, else from fixed light-theme
 * values; the source is a function-local static that SetSystemColorSource replaces, and an empty
 * one brings back the fixed values.
 */
#include "framework/systemcolors.h"

namespace quorel {

namespace {

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (uint32_t(b) << 16); }

std::function<uint32_t(TSystemColor)>& Source() {
  static std::function<uint32_t(TSystemColor)> source;
  return source;
}

}  // namespace

uint32_t SystemColor(TSystemColor color) {
  if (const auto& source = Source()) return source(color);
  switch (color) {
    case TSystemColor::clBtnFace: return Rgb(0xEF, 0xEF, 0xEF);
    case TSystemColor::clBtnHighlight: return Rgb(0xFF, 0xFF, 0xFF);
    case TSystemColor::clBtnShadow: return Rgb(0x9F, 0x9F, 0x9F);
    case TSystemColor::clAppWorkSpace: return Rgb(0xB8, 0xB8, 0xB8);
    case TSystemColor::clWindowText: return Rgb(0x00, 0x00, 0x00);
  }
  // Reached only for a value outside the enum's five colours.
  return 0;
}

void SetSystemColorSource(std::function<uint32_t(TSystemColor)> source) { Source() = std::move(source); }

}  // namespace quorel
