/*
 * Decides whether timer capture may run in a capture mode, turns the user's answer into a period
 * in seconds, and builds the key-sender string for one tick.
 */
#include "app/core/timercapture.h"

#include "app/core/choicefiles.h"
#include "app/core/screencapture.h"

namespace quorel {

bool TimerCaptureAllowed(int captureMode) {
  return captureMode == cmFullScreen || captureMode == cmActiveWindow || captureMode == cmClientArea ||
         captureMode == cmRectangleRepeat;
}

std::optional<int> TimerSecondsFromAnswer(const std::string& answer) {
  const std::optional<int> seconds = ParseInt(answer);
  if (!seconds || *seconds > kMaxTimerSeconds) return std::nullopt;
  return seconds;
}

std::string TimerCaptureKeys(bool printScreenHeld, bool combinationHeld, const TCaptureHotkey& combination) {
  if (printScreenHeld) return "{PRTSC}";
  if (!combinationHeld) return {};
  // Modifiers go in the order Ctrl, Alt, Shift: Ctrl+Shift+F5 gives "^~{F5}", and Alt+P gives
  // "@p".
  std::string keys;
  if (combination.ctrl) keys += '^';
  if (combination.alt) keys += '@';
  if (combination.shift) keys += '~';
  // F1..F12 by their token; a letter as its small character, which the layout's own key types.
  if (combination.keyName.size() == 1)
    keys += static_cast<char>(combination.keyName[0] - 'A' + 'a');
  else
    keys += "{" + combination.keyName + "}";
  return keys;
}

}  // namespace quorel
