/*
 * Turns a tray-icon activation into the ordered mouse steps its owner replays, and holds small
 * stateless helpers for the tip text and the icon indices.
 */
#include "app/core/trayrules.h"

#include <algorithm>

namespace quorel {

std::vector<TTrayStep> TrayActivationSteps(TTrayActivation activation, bool enabled, bool leftPopup, bool hasAutoPopupMenu) {
  using S = TTrayStep;
  if (!enabled) return {};
  switch (activation) {
    case TTrayActivation::Trigger: {
      std::vector<S> steps = {{S::MouseDown, TMouseButton::mbLeft}};
      // The left-button popup needs both LeftPopup and a menu that pops up by itself; it comes
      // between the down and click steps.
      if (leftPopup && hasAutoPopupMenu) steps.push_back({S::Popup, TMouseButton::mbLeft});
      steps.push_back({S::Click, TMouseButton::mbLeft});
      steps.push_back({S::MouseUp, TMouseButton::mbLeft});
      return steps;
    }
    case TTrayActivation::DoubleClick: {
      std::vector<S> steps = {{S::DblClick, TMouseButton::mbLeft}};
      // With LeftPopup on, a double click runs no default item.
      if (hasAutoPopupMenu && !leftPopup) steps.push_back({S::DefaultItem, TMouseButton::mbLeft});
      return steps;
    }
    case TTrayActivation::Context: {
      std::vector<S> steps = {{S::MouseDown, TMouseButton::mbRight}};
      if (hasAutoPopupMenu) steps.push_back({S::Popup, TMouseButton::mbRight});
      steps.push_back({S::MouseUp, TMouseButton::mbRight});
      return steps;
    }
    case TTrayActivation::MiddleClick:
      return {{S::MouseDown, TMouseButton::mbMiddle}, {S::MouseUp, TMouseButton::mbMiddle}};
  }
  // Reached only for a value outside the enum's named ones.
  return {};
}

TShiftState ButtonShift(TMouseButton button) {
  switch (button) {
    case TMouseButton::mbLeft: return ssLeft;
    case TMouseButton::mbRight: return ssRight;
    case TMouseButton::mbMiddle: return ssMiddle;
  }
  return 0;
}

std::string TrayTip(const std::string& hint, bool showHint) {
  if (!showHint) return {};
  size_t chars = 0;
  for (size_t i = 0; i < hint.size(); ++i) {
    // A lead byte starts a character; the 64th one ends the tip.
    if ((static_cast<unsigned char>(hint[i]) & 0xC0) != 0x80 && ++chars > kTrayTipMaxChars) return hint.substr(0, i);
  }
  return hint;
}

int ClampIconIndex(int index, int count) {
  if (count <= 0) return 0;
  return std::clamp(index, 0, count - 1);
}

// Index 2 in a list of 3 gives 0.
int NextCycleIndex(int index, int count) { return count <= 0 ? 0 : (index + 1) % count; }

}  // namespace quorel
