#pragma once
// The plain rules of timer capture: which capture modes it runs in, how the user's answer becomes the
// timer's period, and which keys each tick makes so that the desktop hands the program one of its own
// capture hotkeys. No window and no timer here; app/timercapture.h runs them.
#include <optional>
#include <string>

#include "app/core/settings.h"

namespace quorel {

// The shortest period the user may choose, in seconds.
inline constexpr int kMinTimerSeconds = 10;
// The longest period that fits a millisecond interval in an int.
inline constexpr int kMaxTimerSeconds = 2147483;

// The modes that need no mouse work: full screen, active window, its client area, and the rectangle
// repeated from the stored one.
bool TimerCaptureAllowed(int captureMode);

// The period in seconds the answer names: nothing when it is not a whole number or too large for a
// millisecond interval. Blanks around the number are allowed.
std::optional<int> TimerSecondsFromAnswer(const std::string& answer);

// The key string for the key sender that reaches one of the program's capture hotkeys: Print Screen
// when the program holds it, else the configured combination when it holds that, else "" (no press
// would reach the program).
std::string TimerCaptureKeys(bool printScreenHeld, bool combinationHeld, const TCaptureHotkey& combination);

}  // namespace quorel
