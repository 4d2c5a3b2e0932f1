// The system colours follow the application's palette, role by role, as COLORREF values.
#include <gtest/gtest.h>

#include <QPalette>

#include "framework/qt/systemcolors.h"
#include "support/qtapp.h"

using namespace quorel;

TEST(SystemColors, EachColourIsItsPaletteRole) {
  TestApp();
  // Kept so the application palette can be put back at the end, since later tests in the same
  // process share it.
  const QPalette saved = QGuiApplication::palette();
  QPalette palette;
  palette.setColor(QPalette::Button, QColor(0x10, 0x20, 0x30));
  palette.setColor(QPalette::Light, QColor(0x11, 0x21, 0x31));
  palette.setColor(QPalette::Dark, QColor(0x12, 0x22, 0x32));
  palette.setColor(QPalette::Mid, QColor(0x13, 0x23, 0x33));
  palette.setColor(QPalette::WindowText, QColor(0x14, 0x24, 0x34));
  QGuiApplication::setPalette(palette);
  InstallPaletteSystemColors();
  const struct {
    TSystemColor color;
    // COLORREF holds red in the low byte, so QColor(0x10, 0x20, 0x30) is expected as 0x302010;
    // each role gets distinct bytes so that a swapped role shows up.
    uint32_t colorref;
  } cases[] = {
      {TSystemColor::clBtnFace, 0x302010},     {TSystemColor::clBtnHighlight, 0x312111},
      {TSystemColor::clBtnShadow, 0x322212},   {TSystemColor::clAppWorkSpace, 0x332313},
      {TSystemColor::clWindowText, 0x342414},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemColor(c.color), c.colorref) << int(c.color);

  // Without the palette: fixed values.
  SetSystemColorSource(nullptr);
  // With no source the fixed fallbacks apply whatever the palette still says: a light grey face
  // and black text.
  EXPECT_EQ(SystemColor(TSystemColor::clBtnFace), 0xEFEFEFu);
  EXPECT_EQ(SystemColor(TSystemColor::clWindowText), 0u);
  QGuiApplication::setPalette(saved);
}
