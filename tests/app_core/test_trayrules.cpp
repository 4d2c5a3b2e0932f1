/*
 * Tests the tray icon's pure rules: which steps a press raises for each activation and flag
 * combination, how the tip text is cut, and how icon indexes clamp and cycle. Each expected step
 * is a (kind, button) pair, and a case passes only when the whole ordered vector matches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/trayrules.h"

using namespace quorel;

namespace {

using S = TTrayStep;
// Short names for the button carried by each expected step.
constexpr auto L = TMouseButton::mbLeft;
constexpr auto R = TMouseButton::mbRight;
constexpr auto M = TMouseButton::mbMiddle;

}  // namespace

// The Popup step appears for Context only when there is a menu. For Trigger it needs both
// leftPopup and a menu, and it sits between MouseDown and Click.
TEST(TrayRules, EachPressRaisesItsEventsInOrder) {
  struct Case {
    TTrayActivation activation;
    bool enabled, leftPopup, menu;
    std::vector<S> steps;
  } cases[] = {
      {TTrayActivation::Trigger, true, false, true, {{S::MouseDown, L}, {S::Click, L}, {S::MouseUp, L}}},
      {TTrayActivation::Trigger, true, true, true, {{S::MouseDown, L}, {S::Popup, L}, {S::Click, L}, {S::MouseUp, L}}},
      {TTrayActivation::Trigger, true, true, false, {{S::MouseDown, L}, {S::Click, L}, {S::MouseUp, L}}},
      // A double click runs the default item once, and none with LeftPopup or without a menu.
      {TTrayActivation::DoubleClick, true, false, true, {{S::DblClick, L}, {S::DefaultItem, L}}},
      {TTrayActivation::DoubleClick, true, true, true, {{S::DblClick, L}}},
      {TTrayActivation::DoubleClick, true, false, false, {{S::DblClick, L}}},
      {TTrayActivation::Context, true, false, true, {{S::MouseDown, R}, {S::Popup, R}, {S::MouseUp, R}}},
      {TTrayActivation::Context, true, false, false, {{S::MouseDown, R}, {S::MouseUp, R}}},
      {TTrayActivation::MiddleClick, true, false, true, {{S::MouseDown, M}, {S::MouseUp, M}}},
      // Disabled: every press is ignored.
      {TTrayActivation::Trigger, false, false, true, {}},
      {TTrayActivation::DoubleClick, false, false, true, {}},
      {TTrayActivation::Context, false, false, true, {}},
      {TTrayActivation::MiddleClick, false, false, true, {}},
  };
  // On failure the message prints the activation as a number together with all three flags.
  for (const Case& c : cases)
    EXPECT_EQ(TrayActivationSteps(c.activation, c.enabled, c.leftPopup, c.menu), c.steps)
        << static_cast<int>(c.activation) << " enabled " << c.enabled << " leftPopup " << c.leftPopup << " menu " << c.menu;
}

TEST(TrayRules, TheTipHoldsAtMost63CharactersAndOnlyWithShowHint) {
  const std::string seventy(70, 'x');
  // Seventy characters are cut to the first 63, and exactly 63 are kept whole.
  EXPECT_EQ(TrayTip(seventy, true), std::string(63, 'x'));
  EXPECT_EQ(TrayTip(std::string(63, 'y'), true), std::string(63, 'y'));
  EXPECT_EQ(TrayTip(seventy, false), "");
  EXPECT_EQ(TrayTip("Quorel", true), "Quorel");
  // Characters, not bytes: 64 two-byte characters keep 63 of them whole.
  std::string umlauts;
  for (int i = 0; i < 64; ++i) umlauts += "\xC3\xBC";
  // The 64 two-byte characters take 128 bytes. Keeping 63 characters gives 126 bytes, so no
  // character is split.
  EXPECT_EQ(TrayTip(umlauts, true), umlauts.substr(0, 126));
}

TEST(TrayRules, IconIndexClampsToTheListAndCyclesRound) {
  // An index past the end clamps to count - 1 (3 of 4); a negative index clamps to 0.
  EXPECT_EQ(ClampIconIndex(10, 4), 3);
  EXPECT_EQ(ClampIconIndex(-2, 4), 0);
  EXPECT_EQ(ClampIconIndex(2, 4), 2);
  EXPECT_EQ(ClampIconIndex(5, 0), 0);  // an empty list keeps 0, never -1
  std::vector<int> order;
  int index = 0;
  // Each result feeds the next call, so from 0 with a count of 3 the sequence wraps after 2.
  for (int i = 0; i < 6; ++i) order.push_back(index = NextCycleIndex(index, 3));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(NextCycleIndex(0, 0), 0);
}
