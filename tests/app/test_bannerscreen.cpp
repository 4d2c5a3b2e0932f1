// The banner screen, the textured panel, the about box and the Help menu, offscreen with manual timers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/aboutbox.h"
#include "app/bannerscreen.h"
#include "app/helpcommands.h"
#include "app/mainwindow.h"
#include "app/texturepanel.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "imaging/registry.h"
#include "platform/help.h"
#include "platform/launcher.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Each test builds a fresh fixture, so its temporary work folder, scripted message answers and
// fake launcher start empty, and checks on script.Requests() or launcher.requests see only what
// that test did.
class BannerScreenTest : public ::testing::Test {
protected:
  void SetUp() override { TestApp(); }

  // Which of the four banners the screen shows (0: none).
  static int BannerNumber(const TfrmAds& ads) {
    // A banner matches only when every pixel is equal; each resource picture is converted to the
    // shown image's format first, because QImage equality also compares formats. No match, or a
    // pixmap not yet set, gives 0.
    const QImage shown = ads.MainAdImage->pixmap().toImage();
    for (int n = 1; n <= 4; ++n)
      if (shown == QImage(QStringLiteral(":/banners/banner%1.png").arg(n)).convertToFormat(shown.format())) return n;
    return 0;
  }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktopLauncher launcher;
};

}  // namespace

TEST_F(BannerScreenTest, WaitingShowsTheFourBannersInTurnAndClosesAfterThirtySeconds) {
  TfrmAds ads;
  EXPECT_EQ(ads.size(), QSize(601, 269));
  EXPECT_TRUE(ads.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(ads.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(ads.lblQuorel->text().toStdString(), "Quorel 4.5");
  EXPECT_EQ(ads.lblEnter->text().toStdString(), "Click on the banner to start Quorel or wait");
  EXPECT_EQ(ads.lblSeconds->text().toStdString(), "30 seconds");
  ASSERT_TRUE(ads.startme->Enabled());
  EXPECT_EQ(ads.startme->Interval(), 1000);
  ads.show();
  std::vector<std::pair<int, int>> changes;  // (tick, banner)
  int banner = 0;
  // The timer is driven by hand, so each Fire stands for one of the 30 seconds; changes records a
  // tick only when the banner differs from the last one seen, and banner starts at 0 so the first
  // banner shown is recorded too.
  for (int tick = 1; tick <= 30; ++tick) {
    EXPECT_TRUE(ads.isVisible()) << tick;
    ads.startme->Fire();
    if (BannerNumber(ads) != banner) changes.emplace_back(tick, banner = BannerNumber(ads));
    if (tick == 1) {
      EXPECT_EQ(ads.lblSeconds->text().toStdString(), "29 seconds");
    }
  }
  // Seconds left 30, 23, 15 and 8 are ticks 1, 8, 16 and 23.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 4}, {8, 1}, {16, 2}, {23, 3}}));
  // The thirtieth tick both closes the screen as accepted and stops its timer, with no address
  // opened.
  EXPECT_FALSE(ads.isVisible());
  EXPECT_EQ(ads.result(), QDialog::Accepted);
  EXPECT_FALSE(ads.startme->Enabled());
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(BannerScreenTest, AClickOnTheBannerClosesItAndOpensNothingWithoutAnAddress) {
  TfrmAds ads;
  ads.show();
  // A click on the banner ends the wait at once: the screen hides and its countdown timer stops.
  QTest::mouseClick(ads.MainAdImage, Qt::LeftButton);
  EXPECT_FALSE(ads.isVisible());
  EXPECT_FALSE(ads.startme->Enabled());
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(BannerScreenTest, TheFreeBannerOfferAsksFor468x60WithoutALink) {
  TfrmAds ads;
  // The label is clicked on a screen never shown; the offer still comes as exactly one scripted
  // message box.
  QTest::mouseClick(ads.lblFree, Qt::LeftButton);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Quorel");
  EXPECT_EQ(script.Requests()[0].text, "Just add my link to your site and send me your link and standard 468x60 gif image.");
}

TEST_F(BannerScreenTest, FlagFilesFollowTheStartsAndNoMailOpens) {
  const std::string folder = ConfigFolder();
  // Three starts in a row: temail.dat exists from the first start on, temail2.dat only from the
  // second.
  for (int start = 1; start <= 3; ++start) {
    script.AnswerModal([](const TModalRequest& request) {
      auto* ads = static_cast<TfrmAds*>(request.window);
      ads->show();  // shown, as the program shows it
      return static_cast<int>(QDialog::Accepted);
    });
    ShowBannerScreen();
    EXPECT_TRUE(fs::exists(folder + "temail.dat")) << start;
    EXPECT_EQ(fs::exists(folder + "temail2.dat"), start >= 2) << start;
  }
  EXPECT_TRUE(launcher.requests.empty());

  // After a printed capture the screen says so.
  script.AnswerModal([](const TModalRequest& request) {
    EXPECT_EQ(static_cast<TfrmAds*>(request.window)->lblEnter->text().toStdString(), "Click on the banner to continue or wait");
    return static_cast<int>(QDialog::Accepted);
  });
  ShowBannerScreen(kBannerEnterAfterPrint);
}

TEST_F(BannerScreenTest, TilesOfTheTexturedPanelAreCutAtItsEdges) {
  // A 50 x 20 texture: its first column red, the rest of its first row green, all else blue.
  QImage texture(50, 20, QImage::Format_RGB32);
  texture.fill(Qt::blue);
  for (int x = 1; x < 50; ++x) texture.setPixel(x, 0, qRgb(0, 255, 0));
  for (int y = 0; y < 20; ++y) texture.setPixel(0, y, qRgb(255, 0, 0));
  TTexturePanel panel;
  panel.setFrameShape(QFrame::NoFrame);
  // With no frame the tiles start at (0, 0); 601 = 12 × 50 + 1 and 61 = 3 × 20 + 1, so one last
  // tile is cut to a single column at x 600 and one to a single row at y 60.
  panel.resize(601, 61);
  panel.SetTexture(texture);
  panel.SetTextureStyle(TTexturePanelStyle::txTile);
  const QImage drawn = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), QSize(601, 61));
  std::vector<int> columns, rows;
  // Row 5 is red only in the first column of each tile, and column 5 is green only in the first
  // row of each tile, so these scans find every tile's left and top edge.
  for (int x = 0; x < 601; ++x)
    if (drawn.pixel(x, 5) == qRgb(255, 0, 0)) columns.push_back(x);
  for (int y = 0; y < 61; ++y)
    if (drawn.pixel(5, y) == qRgb(0, 255, 0)) rows.push_back(y);
  EXPECT_EQ(columns, (std::vector<int>{0, 50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}));
  EXPECT_EQ(rows, (std::vector<int>{0, 20, 40, 60}));
}

TEST_F(BannerScreenTest, TheAboutBoxShowsTheVersionAndTheCredits) {
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle().toStdString(), "Quorel");
  EXPECT_EQ(about.lblVersion->text().toStdString(), "version: 4.5.0.0");
  const std::string credits = about.moCredits->toPlainText().toStdString();
  // Each library name only has to appear somewhere in the credits text; the test does not check
  // order or wording.
  for (const char* name : {"Qt", "libtiff", "libjpeg-turbo", "libpng", "zlib"}) EXPECT_NE(credits.find(name), std::string::npos) << name;
  about.show();
  about.btnOK->click();
  EXPECT_FALSE(about.isVisible());
}

TEST_F(BannerScreenTest, TheHelpMenuAsksForItsPagesAndTheAboutBox) {
  fs::create_directories(work.path + "/quorel");
  ::chmod((work.path + "/quorel").c_str(), 0700);
  InitImagingLibrary();
  platform::FakeHelpViewer help;
  TfrmMain window;
  InstallHelpCommands(window);
  window.Content1->trigger();
  window.MainScreen1->trigger();
  window.QuickStartInstructions1->trigger();
  using R = platform::FakeHelpViewer::Request;
  // The three menu items are triggered in turn, and the viewer must receive Contents first, then
  // contexts 101 and 201, in that same order.
  EXPECT_EQ(help.requests, (std::vector<R>{{platform::HelpCommand::Contents, 0}, {platform::HelpCommand::Context, 101},
                                           {platform::HelpCommand::Context, 201}}));
  // The about box is answered as accepted without being shown; the last scripted record holds its
  // window name.
  script.AnswerModal(static_cast<int>(QDialog::Accepted));
  window.About1->trigger();
  ASSERT_FALSE(script.Records().empty());
  EXPECT_EQ(script.Records().back().text, "frmAbout");
  // The main window's banner leads nowhere in this build.
  QTest::mouseClick(window.MainImageAds, Qt::LeftButton);
  EXPECT_TRUE(launcher.requests.empty());
}
