// The settings dialog offscreen, driven as a user would (clicks through QTest, answers through the
// message seam), and its two components: the drop-shadow panel rendered to an image and the banner
// control over the scripted banner engine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/advertisement.h"
#include "app/configure.h"
#include "app/core/configure.h"
#include "app/core/settings.h"
#include "app/shadowpanel.h"
#include "framework/dialogs.h"
#include "platform/adengine.h"
#include "platform/help.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// the failed stream gives an empty iterator range.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Clicks near the left edge, on a check box's or radio button's indicator (the middle of a wide box
// may lie past its text, where a click does nothing) and inside every push button.
void Click(QAbstractButton* button) {
  // The click lands 8 pixels in from the left edge at half the widget's height.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Each test gets its own temporary work folder, a scripted source of message and file-dialog
// answers that records every request, and a fake help viewer, so tests share no files or answers.
class ConfigureDialog : public ::testing::Test {
protected:
  void SetUp() override { TestApp(); }
  // The settings file that the dialog reads on construction and writes on save; tests compare its
  // bytes to prove whether a save happened.
  std::string Cfg() const { return work.WorkFile("quorel.cfg"); }
  std::string EditorDat() const { return work.WorkFile("editor.dat"); }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeHelpViewer help;
};

}  // namespace

TEST_F(ConfigureDialog, AFreshWorkFolderIsWrittenWithTheDefaultsAndShown) {
  // The folder must start without a settings file, so the bytes checked below can only come from
  // constructing the dialog.
  ASSERT_FALSE(fs::exists(Cfg()));
  TfrmConfigure dlg;
  TConfigRecord defaults;
  // Constructing the dialog alone must create the file holding exactly the byte encoding of a
  // default-constructed record.
  const auto bytes = EncodeConfigRecord(defaults);
  EXPECT_EQ(ReadAll(Cfg()), std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

  EXPECT_EQ(dlg.windowTitle().toStdString(), "Configuration");
  EXPECT_TRUE(dlg.cbControl->isChecked() && dlg.cbAlt->isChecked() && !dlg.cbShift->isChecked());
  EXPECT_EQ(dlg.cboKeys->currentText().toStdString(), "P");
  EXPECT_TRUE(dlg.cboKeys->isEnabled());
  EXPECT_EQ(dlg.cboKeys->count(), 38);
  EXPECT_TRUE(dlg.optWhatYouSeeIsWhatYouGet->isChecked());
  EXPECT_TRUE(dlg.cbConfirmation->isChecked());
  EXPECT_FALSE(dlg.cbEditor->isChecked());
  EXPECT_FALSE(dlg.EditorPath->isEnabled() || dlg.btnBrowse->isEnabled());
  EXPECT_EQ(dlg.cbStartWindows->text().toStdString(), "Start When Windows Starts");
  EXPECT_EQ(dlg.cbNoMinimize->text().toStdString(), "Do Not Minimized To System Tray");
  EXPECT_EQ(dlg.btnOK->text().toStdString(), "Save");

  // The client area below the menu, and the banner on its black strip: blank with the program's engine.
  dlg.show();
  // 488 x 384 is the client area below the menu bar, the banner panel's parent.
  EXPECT_EQ(dlg.panBanner->parentWidget()->size(), QSize(488, 384));
  // A width of 468 shows the banner took the 468 x 60 shape without a sidebar, which would have
  // made it 588 wide.
  EXPECT_EQ(dlg.Advertisement1->geometry(), QRect(10, 4, 468, 60));
  EXPECT_FALSE(dlg.Advertisement1->StartedOkay());
  EXPECT_EQ(dlg.Advertisement1->SidebarChild(), nullptr);
  const QImage strip = dlg.panBanner->grab().toImage();
  // Samples a grid every 13 pixels across and 7 down inside the banner's rectangle (x 10 to 477, y
  // 4 to 63); every sample must stay black because the engine never started.
  for (int y = 4; y < 64; y += 7)
    for (int x = 10; x < 478; x += 13) ASSERT_EQ(strip.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

TEST_F(ConfigureDialog, ModifiersGovernTheKeyBoxWhoseIndexIsSavedEvenWhenDisabled) {
  TfrmConfigure dlg;
  dlg.show();
  // Index 5 is shown as "F6" when the dialog is reopened below.
  dlg.cboKeys->setCurrentIndex(5);  // "F6"
  // Starting from Ctrl and Alt checked, this sequence leaves Alt only (enabled), then none
  // (disabled), then Shift (enabled), then none again (disabled): the key box is enabled only
  // while at least one modifier is checked.
  Click(dlg.cbControl);
  EXPECT_TRUE(dlg.cboKeys->isEnabled());
  Click(dlg.cbAlt);
  EXPECT_FALSE(dlg.cboKeys->isEnabled());
  Click(dlg.cbShift);
  EXPECT_TRUE(dlg.cboKeys->isEnabled());
  Click(dlg.cbShift);
  EXPECT_FALSE(dlg.cboKeys->isEnabled());
  Click(dlg.cbGrayScale);
  Click(dlg.optFitToPage);

  Click(dlg.btnOK);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const TConfigRecord rec = ReadSettings();
  EXPECT_EQ(rec.HotkeyCtrl, 0);
  EXPECT_EQ(rec.HotkeyAlt, 0);
  EXPECT_EQ(rec.HotkeyShift, 0);
  // The chosen index survives the save even though the key box was disabled at the time.
  EXPECT_EQ(rec.HotkeyKey, 5);
  EXPECT_EQ(rec.Grayscale, 1);
  EXPECT_EQ(rec.PrintSize, 2);
  // With no modifier the key alone is never taken from other programs, and the save says so.
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, kNoCombinationNote);
  EXPECT_EQ(script.Requests()[0].type, TMsgDlgType::mtInformation);

  // Opened again, the dialog shows what was saved.
  TfrmConfigure again;
  EXPECT_FALSE(again.cbControl->isChecked() || again.cbAlt->isChecked());
  EXPECT_FALSE(again.cboKeys->isEnabled());
  EXPECT_EQ(again.cboKeys->currentText().toStdString(), "F6");
  EXPECT_TRUE(again.optFitToPage->isChecked());
}

TEST_F(ConfigureDialog, ABlankEditorPathKeepsTheDialogOpenAndEveryFileAsItWas) {
  WriteSettings(TConfigRecord{});
  {
    std::ofstream(EditorDat(), std::ios::binary) << "/usr/bin/old\r\n";
  }
  const std::string cfg = ReadAll(Cfg());
  TfrmConfigure dlg;
  dlg.show();
  // The stored line ends in CRLF, but the field shows the path without it.
  EXPECT_EQ(dlg.EditorPath->text().toStdString(), "/usr/bin/old");
  Click(dlg.cbEditor);
  EXPECT_TRUE(dlg.EditorPath->isEnabled() && dlg.btnBrowse->isEnabled());
  dlg.EditorPath->clear();
  Click(dlg.cbNegative);
  Click(dlg.cbStartWindows);

  Click(dlg.btnOK);
  ASSERT_EQ(script.Requests().size(), 1u);
  // Validation runs before anything is written: the settings, the editor file and the autostart
  // entry below must all be unchanged, and the dialog keeps the user's other edits.
  EXPECT_EQ(script.Requests()[0].text, "Image Editor Path cannot be blank.");
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.cbNegative->isChecked());
  EXPECT_EQ(ReadAll(Cfg()), cfg);
  EXPECT_EQ(ReadAll(EditorDat()), "/usr/bin/old\r\n");
  // The autostart entry under the config home appears only after a save that succeeds, as the end
  // of this test shows.
  EXPECT_FALSE(fs::exists(work.ConfigHome() + "/autostart/quorel.desktop"));

  // The user picks a program: the same dialog now saves everything.
  script.AnswerFile({"/usr/bin/new editor"});
  Click(dlg.btnBrowse);
  ASSERT_EQ(script.FileRequests().size(), 1u);
  EXPECT_EQ(script.FileRequests()[0].filter, "All Files|*");
  EXPECT_EQ(dlg.EditorPath->text().toStdString(), "/usr/bin/new editor");
  Click(dlg.btnOK);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(ReadSettings().Negative, 1);
  EXPECT_EQ(ReadSettings().UseExternalEditor, 1);
  // The new path is written back with the same CRLF ending that the old file used.
  EXPECT_EQ(ReadAll(EditorDat()), "/usr/bin/new editor\r\n");
  EXPECT_TRUE(fs::exists(work.ConfigHome() + "/autostart/quorel.desktop"));
}

TEST_F(ConfigureDialog, ACancelledEditorChoiceUnchecksTheExternalEditor) {
  TfrmConfigure dlg;
  dlg.show();
  Click(dlg.cbEditor);
  script.CancelFile();
  Click(dlg.btnBrowse);
  // A cancelled choice turns the external editor off again and disables both the path field and
  // the browse button.
  EXPECT_FALSE(dlg.cbEditor->isChecked());
  EXPECT_FALSE(dlg.EditorPath->isEnabled() || dlg.btnBrowse->isEnabled());
}

TEST_F(ConfigureDialog, CancelAndExitWriteNothingWhileFileSaveWritesAndStaysOpen) {
  TConfigRecord stored;
  stored.CaptureMode = 12;
  stored.PrintMode = 2;
  stored.CaptureFormat = 6;
  WriteSettings(stored);
  const std::string cfg = ReadAll(Cfg());

  // Both ways of dismissing are tried on a fresh dialog; each must reject and leave the file
  // byte-for-byte as captured before the loop.
  for (bool useExit : {false, true}) {
    TfrmConfigure dlg;
    dlg.show();
    Click(dlg.cbMouseCursor);
    Click(dlg.cbStartMinimized);
    if (useExit) dlg.Exit1->trigger();
    else Click(dlg.btnCancel);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(ReadAll(Cfg()), cfg);
  }

  TfrmConfigure dlg;
  dlg.show();
  Click(dlg.cbMouseCursor);
  // The Save menu item writes the settings but, unlike the Save button, keeps the dialog open.
  dlg.Save1->trigger();
  EXPECT_TRUE(dlg.isVisible());
  const TConfigRecord rec = ReadSettings();
  EXPECT_EQ(rec.IncludeMouseCursor, 1);
  // The main window's three fields pass through unchanged.
  EXPECT_EQ(rec.CaptureMode, 12);
  EXPECT_EQ(rec.PrintMode, 2);
  EXPECT_EQ(rec.CaptureFormat, 6);

  dlg.Help1->trigger();
  ASSERT_EQ(help.requests.size(), 1u);
  // Help asks the viewer for context 103.
  EXPECT_EQ(help.requests[0], (platform::FakeHelpViewer::Request{platform::HelpCommand::Context, 103}));
}

TEST(ShadowPanel, TheOffsetsSignPlacesTheFaceAndTheShadow) {
  TestApp();
  const QColor face(200, 200, 200), white(Qt::white), black(Qt::black);
  struct Probe {
    int x, y;
    QColor want;
  };
  struct Case {
    int offset;
    std::vector<Probe> probes;
  };
  // A 20 x 10 panel without bevels over white.
  const Case cases[] = {
      {1, {{0, 0, face}, {18, 8, face}, {19, 9, black}, {19, 5, black}, {5, 9, black}, {19, 0, white}, {0, 9, white}}},
      {-2, {{0, 0, black}, {1, 7, black}, {17, 1, black}, {2, 2, face}, {19, 9, face}, {18, 0, white}, {0, 8, white}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    TShadowPanel panel;
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, face);
    panel.setPalette(palette);
    // Without a bevel every face pixel has the plain window color, so each probe can expect exact
    // colors.
    panel.SetBevelOuter(TPanelBevel::bvNone);
    panel.SetPanelType(TPanelType::DropShadow);
    panel.SetXOffSet(k.offset);
    panel.SetYOffSet(k.offset);
    panel.resize(20, 10);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(white);
    // Passing only DrawChildren leaves out DrawWindowBackground, so pixels the panel does not
    // paint keep the white fill.
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    for (const Probe& p : k.probes) EXPECT_EQ(image.pixelColor(p.x, p.y), p.want) << p.x << "," << p.y;
  }

  // The raised bevel lies on the face: light top-left, dark bottom-right.
  TShadowPanel panel;
  panel.SetPanelType(TPanelType::DropShadow);
  panel.SetXOffSet(1);
  panel.SetYOffSet(1);
  panel.resize(20, 10);
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(white);
  panel.render(&image);
  // Pixel (0,0) is the face's top-left corner and (18,8) its bottom-right corner, since the
  // one-pixel shadow takes column 19 and row 9.
  EXPECT_EQ(image.pixel(0, 0), panel.palette().color(QPalette::Light).rgb());
  EXPECT_EQ(image.pixel(18, 8), panel.palette().color(QPalette::Dark).rgb());
  EXPECT_EQ(image.pixelColor(19, 9), black);
}

class Banner : public ::testing::Test {
protected:
  void SetUp() override { parent.resize(800, 200); }
  // Keeps only the call names, so cases can compare the order of calls without their arguments.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const auto& call : engine.calls) names.push_back(call.name);
    return names;
  }

  // Members are initialized in declaration order, so the application exists before the parent
  // widget is constructed.
  QApplication& app = TestApp();  // before the first widget
  platform::FakeAdEngine engine;
  QWidget parent;
};

TEST_F(Banner, StartsOnlyWithEveryEntryPointAndALowWordThatSaysYes) {
  using Call = platform::FakeAdEngine::Call;
  {
    TAdvertisement ad(&parent);
    ad.SetSidebar(false);
    ad.SoftwareID = 7;
    ad.Version = 3;
    ad.SetFlags(adOfflineOnly);
    EXPECT_TRUE(ad.StartAds());
    EXPECT_TRUE(ad.StartedOkay());
    // The engine sees Initialize with the software id, the version and two further values, then
    // StartMessaging with the software id.
    EXPECT_EQ(engine.calls, (std::vector<Call>{{"Initialize", {7, 3, 1, 1}}, {"StartMessaging", {7}}}));
    // A second start is refused, and the engine is not loaded a second time.
    EXPECT_FALSE(ad.StartAds());  // already started
    EXPECT_EQ(engine.loads, 1);

    int changes = 0, clicks = 0;
    ad.OnAdChange = [&](TAdvertisement* sender) { changes += sender == &ad; };
    ad.OnClickThrough = [&](TAdvertisement* sender) { clicks += sender == &ad; };
    // Posting 0x87B7 once and 0x87B9 twice must give one change and two clicks; 0x87B8 triggers
    // neither handler.
    engine.Post(0x87B7);
    engine.Post(0x87B9);
    engine.Post(0x87B9);
    engine.Post(0x87B8);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clicks, 2);
  }
  // Destroying the control unloads the engine exactly once.
  EXPECT_EQ(engine.unloads, 1);
  // Posting after the control is destroyed must reach no handler.
  engine.Post(0x87B7);  // the control is gone: nowhere to go

  struct Case {
    const char* name;
    const char* missing;
    uint32_t init, messaging;
    bool autoMessaging;
    bool started;
    std::vector<std::string> calls;
  };
  // Only the low 16 bits of each result decide the outcome: 0x10000 and 0x20000 have a low word of
  // zero and fail, while 0xFFFF0001 has a low word of 1 and starts; when messaging is not asked
  // for, StartMessaging is never called.
  const Case cases[] = {
      {"missing entry point", "SetOffline", 1, 1, true, false, {}},
      {"low word zero", nullptr, 0x10000, 1, true, false, {"Initialize"}},
      {"messaging refused", nullptr, 1, 0x20000, true, false, {"Initialize", "StartMessaging"}},
      {"no messaging asked", nullptr, 0xFFFF0001, 0, false, true, {"Initialize"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The fixture's engine persists across cases, so its record of calls, its counts and its
    // settings are reset before each case.
    engine.calls.clear();
    engine.loads = engine.unloads = 0;
    engine.missingEntries.clear();
    if (k.missing) engine.missingEntries.insert(k.missing);
    engine.initializeResult = k.init;
    engine.messagingResult = k.messaging;
    TAdvertisement ad(&parent);
    ad.SetSidebar(false);
    ad.AutoStartMessaging = k.autoMessaging;
    EXPECT_EQ(ad.StartAds(), k.started);
    EXPECT_EQ(ad.StartedOkay(), k.started);
    EXPECT_EQ(CallNames(), k.calls);
    EXPECT_EQ(engine.unloads, k.missing ? 1 : 0);  // released at once; a loaded engine is kept
  }
}

TEST_F(Banner, TheSidebarChildTakesTheRightmost120Pixels) {
  TAdvertisement ad(&parent);
  ad.SetBounds(20, 10, 600, 60);
  EXPECT_EQ(ad.AdSize(), TAdImageSize::ad468x60);
  EXPECT_TRUE(ad.Sidebar());
  // At width 600 the 468 x 60 shape is chosen with a sidebar, so the control becomes 468 + 120 =
  // 588 wide.
  EXPECT_EQ(ad.geometry(), QRect(20, 10, 588, 60));

  ASSERT_TRUE(ad.StartAds());
  TAdvertisement* side = ad.SidebarChild();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->AdSize(), TAdImageSize::sidebar120x60);
  // Starting splits the sidebar off as a child placed at 20 + 468 = 488, and the main control
  // shrinks back to 468.
  EXPECT_EQ(side->geometry(), QRect(488, 10, 120, 60));
  EXPECT_EQ(ad.geometry(), QRect(20, 10, 468, 60));
  EXPECT_TRUE(side->StartedOkay());  // started without messaging
  // The three calls are Initialize and StartMessaging for the main control, then Initialize for
  // the sidebar.
  ASSERT_EQ(engine.calls.size(), 3u);
  EXPECT_EQ(engine.calls[2], (platform::FakeAdEngine::Call{"Initialize", {0, 0, 20, 0}}));

  // Moving the control moves its sidebar along.
  ad.SetBounds(30, 15, 600, 60);
  // 30 + 468 = 498; the sidebar follows the new left edge and top.
  EXPECT_EQ(side->pos(), QPoint(498, 15));
}

TEST_F(Banner, OneChoiceOfShapePerSetBounds) {
  struct Case {
    int width;
    TAdImageSize size;
    bool sidebar;
    QSize extent;
  };
  // Each width picks one shape; a sidebar adds 120 to the width, so the 120 x 60 shape with a
  // sidebar measures 240.
  const Case cases[] = {
      {600, TAdImageSize::ad468x60, true, {588, 60}},
      {100, TAdImageSize::ad88x31, false, {88, 31}},
      {200, TAdImageSize::ad120x60, true, {240, 60}},
      {300, TAdImageSize::ad234x60, false, {234, 60}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    TAdvertisement ad(&parent);
    ad.SetBounds(0, 0, k.width, 60);
    EXPECT_EQ(ad.AdSize(), k.size);
    EXPECT_EQ(ad.Sidebar(), k.sidebar);
    EXPECT_EQ(ad.size(), k.extent);
  }

  // Setting the size or the sidebar applies their size without choosing again.
  TAdvertisement ad(&parent);
  ad.SetAdSize(TAdImageSize::ad125x125);
  // The sidebar is on by default, so 125 + 120 = 245.
  EXPECT_EQ(ad.size(), QSize(245, 125));
  ad.SetSidebar(false);
  EXPECT_EQ(ad.size(), QSize(125, 125));
  EXPECT_EQ(ad.AdSize(), TAdImageSize::ad125x125);
}

TEST(BannerEngine, TheProgramsEngineNeverLoadsSoTheControlStaysUnstarted) {
  TestApp();
  // The program's engine reports that it cannot load.
  EXPECT_FALSE(platform::CreateAdEngine()->Load());
  QWidget parent;
  TAdvertisement ad(&parent);
  // Even when Loaded is called directly, the control stays unstarted, and StartAds still returns
  // false without creating a sidebar.
  ad.Loaded();
  EXPECT_FALSE(ad.StartedOkay());
  EXPECT_FALSE(ad.StartAds());
  EXPECT_EQ(ad.SidebarChild(), nullptr);
}
