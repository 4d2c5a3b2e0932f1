#pragma once
// The system colours the controls draw with, as COLORREF values (red in bits 0-7). The program takes
// them from the application's palette (framework/qt/systemcolors.h installs that source); without it
// (tests, plain tools) they are fixed light-theme values.
#include <cstdint>
#include <functional>

namespace quorel {

enum class TSystemColor : uint8_t { clBtnFace, clBtnHighlight, clBtnShadow, clAppWorkSpace, clWindowText };

// The colour now (GUI thread).
uint32_t SystemColor(TSystemColor color);
// Replaces where the colours come from (null: the fixed values again). Set once at start-up.
void SetSystemColorSource(std::function<uint32_t(TSystemColor)> source);

}  // namespace quorel
