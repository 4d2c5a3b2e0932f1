#pragma once
// The rules of the notification-area icon that need no desktop: which events a press on the icon
// raises and in what order, the tip text, and the icon index of a list and of its cycling. The icon
// itself (app/trayicon.h) carries out the steps over Qt's system tray icon.
//
// Nothing here keeps state or raises.
#include <string>
#include <vector>

namespace quorel {

// What the desktop reports of a press on the icon. The tray protocols report no pointer moves.
enum class TTrayActivation { Trigger, DoubleClick, Context, MiddleClick };

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The keyboard and button state handed to the mouse events (a bit set).
enum TShiftFlag : unsigned { ssShift = 1u << 0, ssAlt = 1u << 1, ssCtrl = 1u << 2, ssLeft = 1u << 3, ssRight = 1u << 4, ssMiddle = 1u << 5 };
using TShiftState = unsigned;

struct TTrayStep {
  enum TKind { MouseDown, MouseUp, Click, DblClick, Popup, DefaultItem };
  TKind kind;
  TMouseButton button = TMouseButton::mbLeft;
  bool operator==(const TTrayStep&) const = default;
};

// The steps of one press, in order. Enabled off: none. Trigger (left button): down, the popup when
// LeftPopup, click, up. DoubleClick: the double-click event, then the popup's default item when the
// icon has a popup menu that pops up by itself (HasAutoPopupMenu) and LeftPopup is off. Context (right
// button): down, the popup, up. MiddleClick: down and up. The popup step is left out without a popup
// menu that pops up by itself.
std::vector<TTrayStep> TrayActivationSteps(TTrayActivation activation, bool enabled, bool leftPopup, bool hasAutoPopupMenu);

// The button's bit in the shift state.
TShiftState ButtonShift(TMouseButton button);

// The most characters a tip holds.
inline constexpr size_t kTrayTipMaxChars = 63;

// The tip of the icon: Hint (UTF-8) cut to its first 63 characters, empty when ShowHint is off.
std::string TrayTip(const std::string& hint, bool showHint);

// An icon index set on a list of Count icons: clamped to 0 .. Count - 1; an empty list keeps 0.
int ClampIconIndex(int index, int count);

// The index that follows Index when a list of Count icons cycles: the next one, 0 after the last
// (also the NextIndex the cycle event reports). 0 for an empty list.
int NextCycleIndex(int index, int count);

}  // namespace quorel
