/*
 * Tests the parts behind the banner screen and About box: the 30-second countdown and its banner
 * order, the feedback-mail check counted by marker files in a folder, the empty outside-party
 * data, the layout of textured panel backgrounds and the version label.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/bannerscreen.h"
#include "app/core/texturelayout.h"
#include "app/core/versioninfo.h"
#include "app_core/filefixtures.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;
namespace fs = std::filesystem;

TEST(BannerScreen, TheCountdownShowsBanners4123AndEndsAfterThe30thTick) {
  TBannerCountdown countdown;
  EXPECT_EQ(countdown.SecondsText(), "30 seconds");
  EXPECT_EQ(countdown.Banner(), 4);
  // Records a pair only when the banner changes, giving the seconds left before the tick that
  // caused it.
  std::vector<std::pair<int, int>> changes;  // (seconds left before the tick, banner after it)
  int shown = 0;
  int ticks = 0;
  while (!countdown.Finished()) {
    const int left = countdown.SecondsLeft();
    countdown.Tick();
    ++ticks;
    if (countdown.Banner() != shown) changes.emplace_back(left, shown = countdown.Banner());
    if (!countdown.Finished()) {
      EXPECT_EQ(countdown.SecondsText(), std::to_string(left - 1) + " seconds");
    }
  }
  EXPECT_EQ(ticks, 30);
  // Banner 4 shows from the start, 1 follows the tick taken at 23 seconds, 2 the one at 15 and 3
  // the one at 8.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{30, 4}, {23, 1}, {15, 2}, {8, 3}}));
  EXPECT_EQ(countdown.SecondsText(), "");
  // After finishing, a further tick leaves the count at 0.
  countdown.Tick();  // nothing more once finished
  EXPECT_EQ(countdown.SecondsLeft(), 0);
}

// The first call writes temail.dat and returns false. The second writes temail2.dat and returns
// true. Once both files exist, every call returns false.
TEST(BannerScreen, TheFeedbackMailIsDueOnceAtTheSecondStart) {
  TTempDir dir;
  const std::string folder = dir.path + "/";
  EXPECT_FALSE(FeedbackMailDue(folder));  // first start
  EXPECT_EQ(ReadBytes(folder + "temail.dat"), "question and answer\r\n");
  EXPECT_FALSE(fs::exists(folder + "temail2.dat"));
  EXPECT_TRUE(FeedbackMailDue(folder));  // second start: written before anything opens
  EXPECT_EQ(ReadBytes(folder + "temail2.dat"), "question and answer\r\n");
  EXPECT_FALSE(FeedbackMailDue(folder));  // every later start
  EXPECT_FALSE(FeedbackMailDue(folder));
}

TEST(BannerScreen, NoOutsidePartyIsNamedInThisBuild) {
  for (int banner = 0; banner <= 5; ++banner) EXPECT_EQ(BannerSite(banner), "") << banner;
  EXPECT_EQ(OutsideParties().feedbackAddress, "");
  EXPECT_EQ(OutsideParties().homePage, "");
}

TEST(TextureLayout, TilesAreCutAtTheRightAndBottomEdges) {
  const auto pieces = TexturePieces(TTexturePanelStyle::txTile, 50, 20, {0, 0, 601, 61});
  // 601 / 50 rounds up to 13 columns and 61 / 20 to 4 rows. The pieces run row by row, so piece 12
  // is the 1-wide last column and piece 13 starts the second row.
  ASSERT_EQ(pieces.size(), 13u * 4u);
  const TTexturePiece& corner = pieces.back();
  EXPECT_EQ(corner.target, (TTextureRect{600, 60, 1, 1}));
  EXPECT_EQ(corner.source, (TTextureRect{0, 0, 1, 1}));
  EXPECT_EQ(pieces[12].target, (TTextureRect{600, 0, 1, 20}));
  EXPECT_EQ(pieces[13].target, (TTextureRect{0, 20, 50, 20}));
}

TEST(TextureLayout, CentredAndStretchedTextures) {
  struct Case {
    TTexturePanelStyle style;
    int w, h;
    TTextureRect client;
    std::vector<TTexturePiece> pieces;
  } cases[] = {
      // Narrower: placed at left + (client - texture) / 2, halved toward zero; wider: cut at the left.
      {TTexturePanelStyle::txCenter, 50, 20, {0, 0, 601, 61}, {{{0, 0, 50, 20}, {275, 20, 50, 20}}}},
      {TTexturePanelStyle::txCenter, 700, 20, {5, 5, 601, 61}, {{{0, 0, 601, 20}, {5, 25, 601, 20}}}},
      {TTexturePanelStyle::txStretch, 50, 20, {0, 0, 601, 61}, {{{0, 0, 50, 20}, {0, 0, 601, 61}}}},
      {TTexturePanelStyle::txNone, 50, 20, {0, 0, 601, 61}, {}},
      {TTexturePanelStyle::txTile, 0, 20, {0, 0, 601, 61}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TexturePieces(c.style, c.w, c.h, c.client), c.pieces) << static_cast<int>(c.style);
}

TEST(VersionInfo, TheAboutBoxReadsTheBuildsVersionWithBuildZero) {
  TFileVersionInfo info;
  ASSERT_TRUE(info.ReadProgramVersion());
  EXPECT_EQ(info.Version, "4.5.0");
  EXPECT_EQ(info.Build, 0);
  EXPECT_EQ(VersionLabel(info), "version: 4.5.0.0");
}
