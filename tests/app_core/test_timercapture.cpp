// The rules of timer capture: the modes it runs in, the answers it takes as a period, and the keys
// each tick makes to reach the program's own capture hotkey.
#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/core/timercapture.h"

using namespace quorel;

TEST(TimerCaptureRules, RunsOnlyInTheModesWithoutMouseWork) {
  for (int mode = -1; mode <= 13; ++mode)
    EXPECT_EQ(TimerCaptureAllowed(mode), mode == 0 || mode == 1 || mode == 2 || mode == 5) << mode;
}

TEST(TimerCaptureRules, AnswerBecomesSecondsOnlyWhenAWholeNumberThatFits) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"10", 10},         {" 30 ", 30},         {"9", 9},           {"-5", -5},      {"0", 0},
      {"2147483", 2147483}, {"2147484", std::nullopt}, {"99999999999", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt}, {"10.5", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& [answer, seconds] : cases) EXPECT_EQ(TimerSecondsFromAnswer(answer), seconds) << answer;
}

// Print Screen when the program holds it; else the configured combination, written for the key sender.
TEST(TimerCaptureRules, TickPressesAKeyTheProgramHolds) {
  TConfigRecord rec;
  rec.HotkeyCtrl = 1;
  rec.HotkeyAlt = 1;
  rec.HotkeyShift = 0;
  rec.HotkeyKey = 15;  // D
  const TCaptureHotkey ctrlAltD = CaptureHotkey(rec);
  rec.HotkeyCtrl = 0;
  rec.HotkeyAlt = 0;
  rec.HotkeyShift = 1;
  rec.HotkeyKey = 4;  // F5
  const TCaptureHotkey shiftF5 = CaptureHotkey(rec);

  EXPECT_EQ(TimerCaptureKeys(true, true, ctrlAltD), "{PRTSC}");
  EXPECT_EQ(TimerCaptureKeys(true, false, ctrlAltD), "{PRTSC}");
  EXPECT_EQ(TimerCaptureKeys(false, true, ctrlAltD), "^@d");
  EXPECT_EQ(TimerCaptureKeys(false, true, shiftF5), "~{F5}");
  EXPECT_EQ(TimerCaptureKeys(false, false, ctrlAltD), "");
}
