// The banner control's shapes: the size table with the engine's codes, and the shape chosen for the
// room a control is given.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/core/adsizes.h"

using namespace quorel;

TEST(AdSizes, TheRoomGivenChoosesOneShapeAndItsSizeIsFinal) {
  using enum TAdImageSize;
  struct Case {
    int width, height;
    TAdSizeChoice choice;
    TAdExtent extent;
  };
  // Each case gives a room, the expected shape with its sidebar flag, and that choice's extent.
  // For example, 528 wide picks 468x60 with the flag and gets 588 x 60, while 527 drops the flag
  // and gets 468 x 60; at width 179 the height decides, 74 giving 120x60 and 75 giving 120x90.
  const Case cases[] = {
      {600, 60, {ad468x60, true}, {588, 60}},   {528, 60, {ad468x60, true}, {588, 60}},
      {527, 60, {ad468x60, false}, {468, 60}},  {468, 60, {ad468x60, false}, {468, 60}},
      {411, 60, {ad468x60, false}, {468, 60}},  {410, 60, {ad234x60, true}, {354, 60}},
      {330, 60, {ad234x60, true}, {354, 60}},   {300, 60, {ad234x60, false}, {234, 60}},
      {240, 60, {ad234x60, false}, {234, 60}},  {200, 60, {ad120x60, true}, {240, 60}},
      {180, 60, {ad120x60, true}, {240, 60}},   {179, 74, {ad120x60, false}, {120, 60}},
      {179, 75, {ad120x90, false}, {120, 90}},  {179, 115, {ad125x125, false}, {125, 125}},
      {100, 60, {ad88x31, false}, {88, 31}},    {600, 19, {ad88x31, false}, {88, 31}},
      {104, 20, {ad120x60, false}, {120, 60}},
  };
  for (const Case& k : cases) {
    // Names the room in any failure, since all cases share one loop.
    SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.height));
    const TAdSizeChoice choice = ChooseAdSize(k.width, k.height, false);
    EXPECT_EQ(choice, k.choice);
    EXPECT_EQ(AdControlExtent(choice.size, choice.sidebar), k.extent);
  }
  // With the third argument true, the same 600 x 60 room gets sidebar120x60 with the flag false
  // rather than the wide banner.
  EXPECT_EQ(ChooseAdSize(600, 60, true), (TAdSizeChoice{sidebar120x60, false}));

  // Each shape's width, height and engine code; ad88x31, for instance, is 88 x 31 with code 10.
  const std::pair<TAdImageSize, TAdSizeInfo> codes[] = {
      {ad468x60, {468, 60, 1}},  {ad120x60, {120, 60, 9}},    {ad120x90, {120, 90, 8}},     {ad234x60, {234, 60, 6}},
      {ad125x125, {125, 125, 7}}, {ad88x31, {88, 31, 10}},    {sidebar120x60, {120, 60, 20}},
  };
  for (const auto& [size, info] : codes) {
    EXPECT_EQ(AdSizeInfo(size).width, info.width);
    EXPECT_EQ(AdSizeInfo(size).height, info.height);
    EXPECT_EQ(AdSizeInfo(size).code, info.code);
  }
}
