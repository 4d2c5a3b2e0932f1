#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "app/core/workfiles.h"
#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "app/trayicon.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/userfolders.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/imagecheck.h"
#include "support/fulldisk.h"
#include "support/mainwindowtest.h"
#include "support/permissions.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
  }

  std::string Work(const std::string& name) const { return work.WorkFile(name); }

  void WritePicture(const std::string& path, int w, int h) {
    TDibGraphic picture;
    picture.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    if (LowerCase(ExtractFileExt(path)) == ".gif") {
      TGIFImage gif;
      gif.Assign(&picture);
      gif.SaveToFile(path);
      return;
    }
    auto g = CreateGraphicForFile(path);
    g->Assign(&picture);
    g->SaveToFile(path);
  }

  void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  void SetRecord(void (*edit)(TConfigRecord&)) {
    TConfigRecord rec = ReadSettings();
    edit(rec);
    WriteSettings(rec);
  }

  std::vector<std::string> ListTexts(TfrmMain& w) {
    std::vector<std::string> out;
    auto* model = w.lvPicNames->model();
    for (int r = 0; r < model->rowCount(); ++r) out.push_back(model->index(r, 1).data().toString().toStdString());
    return out;
  }

  TTempWorkFolder work;
  TScriptedMessages script;
};

}  // namespace

// The captures an earlier run left come back as rows, in name order, with no address; everything that
// is not a plain picture file of the user stays out.
TEST_F(MainWindowTest, RestoresTheCapturesLeftInTheWorkFolder) {
  WritePicture(Work("pic1.bmp"), 4, 3);
  WritePicture(Work("PIC2.BMP"), 4, 3);
  WriteText(Work("pic1.txt"), "note");
  WritePicture(Work(".pic3.bmp"), 4, 3);
  WritePicture(Work("pic4.bmp"), 4, 3);
  ::chmod(Work("pic4.bmp").c_str(), 0444);
  fs::create_symlink(Work("pic1.bmp"), Work("pic5.bmp"));
  fs::create_directory(Work("pic6.bmp"));

  TfrmMain w;
  ASSERT_EQ(w.CaptureList().Count(), 2);
  EXPECT_EQ(w.CaptureList().Entry(0).path, Work("pic1.bmp"));
  EXPECT_EQ(w.CaptureList().Entry(1).path, Work("PIC2.BMP"));
  EXPECT_EQ(w.CaptureList().Entry(1).url, "");
  EXPECT_EQ(ListTexts(w), std::vector<std::string>({"pic1.bmp", "PIC2.BMP"}));
  EXPECT_EQ(w.cboViewPercent->currentText().toStdString(), "View 100%");
  EXPECT_EQ(w.windowTitle().toStdString(), "Quorel");
}

TEST_F(MainWindowTest, ListViewAndModelFollowEachOther) {
  WritePicture(Work("pic1.bmp"), 30, 20);
  WritePicture(Work("pic2.bmp"), 40, 10);
  TfrmMain w;
  // The model's selection shows in the view.
  w.CaptureList().SelectOnly(1);
  ASSERT_EQ(w.lvPicNames->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(w.lvPicNames->selectionModel()->selectedRows()[0].row(), 1);
  // Selecting in the view selects in the model and shows that capture.
  w.lvPicNames->selectionModel()->select(w.lvPicNames->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(w.CaptureList().SelectedIndexes(), std::vector<int>({0}));
  EXPECT_EQ(w.MainImage().Graphic().Width(), 30);
  // A new capture and a saved mark reach the view.
  w.CaptureList().Add(Work("pic1.bmp"));
  w.CaptureList().SetSaved(2, true);
  EXPECT_EQ(w.lvPicNames->model()->rowCount(), 3);
  EXPECT_FALSE(w.lvPicNames->model()->index(2, 0).data(Qt::DecorationRole).isNull());
  w.CaptureList().Remove(0);
  EXPECT_EQ(ListTexts(w), std::vector<std::string>({"pic2.bmp", "pic1.bmp"}));
  // Removing a selected row keeps the selection of the others, in the list and in the view.
  w.CaptureList().Add(Work("pic2.bmp"));
  w.CaptureList().SetSelection({0, 2});
  w.CaptureList().Remove(0);
  EXPECT_EQ(w.CaptureList().SelectedIndexes(), std::vector<int>({1}));
  const auto rows = w.lvPicNames->selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].row(), 1);
}

TEST_F(MainWindowTest, StatusLineAndUnreadableCaptures) {
  WritePicture(Work("pic1.gif"), 64, 48);
  WritePicture(Work("pic2.bmp"), 640, 480);
  WriteText(Work("pic3.bmp"), "not a picture at all");
  int busy = 0;
  SetBusyCursorHandler([&](bool on) { busy += on ? 1 : -1; });
  TfrmMain w;

  w.ShowImageFile(Work("pic1.gif"));
  EXPECT_EQ(w.StatPanel->text().toStdString(), Work("pic1.gif") + ", 64x48x256");
  w.ShowImageFile(Work("pic2.bmp"));
  EXPECT_EQ(w.StatPanel->text().toStdString(), Work("pic2.bmp") + ", 640x480, High Color");
  EXPECT_TRUE(script.Requests().empty());

  // A missing file changes nothing; an unreadable one says so, empties the view and gives the cursor back.
  w.ShowImageFile(Work("missing.bmp"));
  EXPECT_EQ(w.MainImage().Graphic().Width(), 640);
  w.ShowImageFile(Work("pic3.bmp"));
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_TRUE(w.MainImage().Graphic().Empty());
  EXPECT_EQ(busy, 0);
  SetBusyCursorHandler({});
}

// A small damaged file claiming more pixels than any picture is loaded with is refused with the
// thumbnails' message, before its pixels cost memory.
TEST_F(MainWindowTest, APictureBeyondThePixelLimitIsRefused) {
  WriteText(Work("pic1.bmp"), BmpClaimingAHugePicture(30000, 30000));
  TfrmMain w;
  w.ShowImageFile(Work("pic1.bmp"));
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text,
            Work("pic1.bmp") + " cannot be shown. The picture has 30000 x 30000 pixels, more than the 268435456 allowed");
  EXPECT_TRUE(w.MainImage().Graphic().Empty());
}

// A capture that cannot be shown is said once, naming the file and the cause, whether it is selected
// in the list or opened in the editor; a file that went behind the program's back empties the view and
// says so when its row is selected.
TEST_F(MainWindowTest, BrokenAndMissingCapturesAreNamedOnceWithTheCause) {
  WritePicture(Work("pic1.png"), 64, 48);
  const auto size = fs::file_size(Work("pic1.png"));
  fs::resize_file(Work("pic1.png"), size / 2);
  WriteText(Work("pic2.bmp"), "");
  WritePicture(Work("pic3.bmp"), 40, 30);
  WritePicture(Work("pic4.bmp"), 20, 10);
  TfrmMain w;
  ASSERT_EQ(w.CaptureList().Count(), 4);
  fs::remove(Work("pic3.bmp"));

  struct Case {
    int row;
    std::string file;
    bool missing;
  };
  const Case cases[] = {{0, "pic1.png", false}, {1, "pic2.bmp", false}, {2, "pic3.bmp", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Work(c.file);
    // A readable capture is shown first, so an empty view afterwards is this row's doing.
    w.CaptureList().SelectOnly(3);
    w.lvPicNamesClick();
    ASSERT_EQ(w.MainImage().Graphic().Width(), 20);
    const size_t before = script.Records().size();
    w.CaptureList().SelectOnly(c.row);
    w.lvPicNamesClick();
    ASSERT_EQ(script.Records().size(), before + 1);
    const std::string text = script.Records().back().text;
    EXPECT_EQ(script.Records().back().caption, "Error");
    if (c.missing) {
      EXPECT_EQ(text, path + " is missing.");
    } else {
      EXPECT_EQ(text.rfind(path + " cannot be shown. ", 0), 0u) << text;
      EXPECT_GT(text.size(), (path + " cannot be shown. ").size()) << text;
    }
    EXPECT_TRUE(w.MainImage().Graphic().Empty());
    EXPECT_TRUE(w.StatPanel->text().isEmpty());

    // The editor does not open on the empty view: the file is named again, once, and nothing opens.
    EXPECT_EQ(OpenEditorOnEntry(w, c.row), -1);
    ASSERT_EQ(script.Records().size(), before + 2);
    EXPECT_EQ(script.Records().back().kind, TScriptedMessages::TKind::Message);
    EXPECT_EQ(script.Records().back().text, text);
  }
}

// "Fit To Window" gives the largest whole percent at which the view shows no scroll bar, checked
// against a scan of every percent through the viewer's own model.
TEST_F(MainWindowTest, FitToWindowShowsNoScrollBars) {
  const std::pair<int, int> sizes[] = {{2000, 1000}, {100, 300}, {100000, 1}};
  for (auto [pw, ph] : sizes) {
    SCOPED_TRACE(std::to_string(pw) + "x" + std::to_string(ph));
    WritePicture(Work("fit.bmp"), pw, ph);
    TfrmMain w;
    w.resize(626, 460);
    w.show();
    QApplication::processEvents();
    ASSERT_EQ(w.CaptureList().Count(), 1);
    w.ShowImageFile(Work("fit.bmp"));
    w.cboViewPercent->setCurrentIndex(0);
    w.cboViewPercentClick();

    TImageViewModel scan;
    scan.SetPicture(pw, ph);
    scan.SetArea(w.MainImage().Model().Area());
    int best = 1;
    for (int z = 1; z <= 1000; ++z) {
      scan.SetZoomPercent(float(z));
      scan.Layout();
      if (!scan.HorzBarVisible() && !scan.VertBarVisible()) best = z;
    }
    EXPECT_FLOAT_EQ(w.MainImage().ZoomPercent(), float(best));
    if (best > 1) {
      EXPECT_FALSE(w.MainImage().HorzScrollBarVisible());
      EXPECT_FALSE(w.MainImage().VertScrollBarVisible());
    }
    w.hide();
    fs::remove(Work("fit.bmp"));
  }
}

TEST_F(MainWindowTest, ZoomBoxSetsThePercentAndPutsTheScratchPictureBack) {
  WritePicture(Work("pic1.bmp"), 300, 200);
  TfrmMain w;
  w.ShowImageFile(Work("pic1.bmp"));
  w.cboViewPercent->setCurrentIndex(3);
  w.cboViewPercentClick();
  EXPECT_FLOAT_EQ(w.MainImage().ZoomPercent(), 50.0f);
  w.cboViewPercent->setCurrentIndex(21);
  w.cboViewPercentClick();
  EXPECT_FLOAT_EQ(w.MainImage().ZoomPercent(), 500.0f);
  // "View 100%" with a picture in the scratch graphic shows that picture and empties the scratch.
  w.ScratchGraphic().NewImage(900, 700, ifTrueColor, nullptr, 0, 0);
  w.cboViewPercent->setCurrentIndex(5);
  w.cboViewPercentClick();
  EXPECT_EQ(w.MainImage().Graphic().Width(), 900);
  EXPECT_TRUE(w.ScratchGraphic().Empty());
}

TEST_F(MainWindowTest, CopyAndClearClipboard) {
  WritePicture(Work("pic1.bmp"), 30, 20);
  WritePicture(Work("pic2.bmp"), 30, 20);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("copied elsewhere"));
  TfrmMain w;
  // Starting the window leaves what the user copied elsewhere.
  EXPECT_EQ(clipboard->text().toStdString(), "copied elsewhere");

  w.CaptureList().SelectAll();
  w.Copytoclipboard1->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, "Only one image can be copied to the clipboard.");
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_EQ(clipboard->text().toStdString(), "copied elsewhere");

  w.CaptureList().SelectOnly(1);
  w.lvPicNamesClick();
  w.Copytoclipboard1->trigger();
  EXPECT_EQ(clipboard->image().size(), QSize(30, 20));
  w.Clearclipboard1->trigger();
  EXPECT_TRUE(clipboard->image().isNull());
}

TEST_F(MainWindowTest, NameInUseComparesPathsExactly) {
  WritePicture(Work("pic1.bmp"), 4, 4);
  TfrmMain w;
  EXPECT_FALSE(w.IsNameInUse(Work("PIC1.BMP")));
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(w.IsNameInUse(Work("pic1.bmp")));
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, Work("pic1.bmp") + " is currently being used by Quorel.\nPlease select another name.");
}

TEST_F(MainWindowTest, MailMenusListAtMostTwentySendToEntries) {
  const std::string sendTo = GetSendToFolder();
  fs::create_directories(sendTo);
  for (int i = 1; i <= 25; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/Target %02d.desktop", i);
    WriteText(sendTo + name, "[Desktop Entry]\nType=Application\nName=T\nExec=true\n");
  }
  TfrmMain w;
  ASSERT_EQ(w.FSendToList.size(), 26u);
  EXPECT_EQ(w.FSendToList[0], "Mail Recipient.MAPIFILE");
  ASSERT_EQ(w.FMailMenuItems.size(), 21u);
  ASSERT_EQ(w.FMailPopupItems.size(), 21u);
  EXPECT_EQ(w.Email2->actions().size(), 21);
  EXPECT_EQ(w.FMailMenuItems[0]->text().toStdString(), "Mail Recipient");
  EXPECT_EQ(w.FMailMenuItems[1]->text().toStdString(), "target 01");
  EXPECT_EQ(w.FMailPopupItems[20]->text().toStdString(), "target 20");
  // Disabled until the mail command is installed; then each item reports its own index.
  EXPECT_FALSE(w.FMailMenuItems[3]->isEnabled());
  std::vector<int> mailed;
  w.SetMailHandler([&](int k) { mailed.push_back(k); });
  w.FMailMenuItems[3]->trigger();
  w.FMailPopupItems[0]->trigger();
  EXPECT_EQ(mailed, std::vector<int>({3, 0}));
}

// The thumbnails launches: the menus write the quality and size files and warn above 255 captures;
// the toolbar takes the stored quality (4 when none can be read) and never warns.
TEST_F(MainWindowTest, ThumbnailLaunches) {
  TfrmMain w;
  struct TRun {
    int cells, quality;
    bool open;
  };
  std::vector<TRun> runs;
  EXPECT_FALSE(w.Small1->isEnabled());
  EXPECT_FALSE(w.tbThumbs->isEnabled());
  w.SetThumbViewerRunner([&](TMainWindowServices& s, int cells, int quality) {
    runs.push_back({cells, quality, s.ThumbViewerOpen()});
  });
  EXPECT_TRUE(w.Large1->isEnabled());

  w.Large1->trigger();  // an empty list: nothing at all
  EXPECT_TRUE(runs.empty());
  EXPECT_FALSE(fs::exists(Work("quality.dat")));

  for (int i = 0; i < 300; ++i) w.CaptureList().Add(Work("pic" + std::to_string(i + 1) + ".bmp"));
  w.Large1->trigger();
  EXPECT_EQ(ReadFirstLine(Work("quality.dat")), "0");
  EXPECT_EQ(ReadFirstLine(Work("thumbview.dat")), "3");
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Warning");
  EXPECT_EQ(script.Requests()[0].text,
            "The Thumbnail viewer has a limitation of 255 images.\nOnly the first 255 images will be displayed.");
  w.Medium2->trigger();
  EXPECT_EQ(ReadFirstLine(Work("quality.dat")), "2");
  EXPECT_EQ(ReadFirstLine(Work("thumbview.dat")), "2");
  EXPECT_EQ(script.Requests().size(), 2u);

  w.tbThumbs->trigger();  // the stored quality
  fs::remove(Work("quality.dat"));
  fs::remove(Work("thumbview.dat"));
  w.tbThumbs->trigger();  // no files: quality 4, size "1" written
  EXPECT_EQ(ReadFirstLine(Work("thumbview.dat")), "1");
  WriteText(Work("quality.dat"), "high\r\n");
  w.tbThumbs->trigger();  // not a number: as missing
  EXPECT_EQ(script.Requests().size(), 2u);  // the toolbar never warns

  ASSERT_EQ(runs.size(), 5u);
  const int qualities[] = {0, 2, 2, 4, 4};
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].cells, 255);
    EXPECT_EQ(runs[i].quality, qualities[i]);
    EXPECT_TRUE(runs[i].open);
  }
  EXPECT_FALSE(w.ThumbViewerOpen());
}

TEST_F(MainWindowTest, ChoiceBoxesWriteTheRecord) {
  TfrmMain w;
  QSignalSpy modes(&w, &TfrmMain::captureModeChanged);
  w.cboCapSelection->setCurrentIndex(11);
  w.cboCapSelectionClick();
  w.cboPrintSelection->setCurrentIndex(2);
  w.cboPrintSelectionClick();
  w.cboDefaultFormat->setCurrentIndex(4);
  w.cboDefaultFormatClick();
  const TConfigRecord rec = ReadSettings();
  EXPECT_EQ(rec.CaptureMode, 11);
  EXPECT_EQ(rec.PrintMode, 2);
  EXPECT_EQ(rec.CaptureFormat, 4);
  ASSERT_EQ(modes.size(), 1);
  EXPECT_EQ(modes[0][0].toInt(), 11);
  // A new window shows the stored choices.
  TfrmMain again;
  EXPECT_EQ(again.cboCapSelection->currentText().toStdString(), "Zoom Capture");
  EXPECT_EQ(again.cboDefaultFormat->currentText().toStdString(), "PNG");
}

// A choice that cannot be stored (the disk is full) is said, and the box goes back to the stored choice
// instead of showing one that was not kept.
TEST_F(MainWindowTest, AChoiceThatCannotBeStoredGoesBack) {
  TfrmMain w;
  QSignalSpy modes(&w, &TfrmMain::captureModeChanged);
  const TConfigRecord stored = ReadSettings();
  struct Case {
    QComboBox* box;
    int choice;
    int stored;
  };
  const Case cases[] = {
      {w.cboCapSelection, 11, stored.CaptureMode},
      {w.cboPrintSelection, 2, stored.PrintMode},
      {w.cboDefaultFormat, 4, stored.CaptureFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box->objectName().toStdString());
    const size_t before = script.Requests().size();
    {
      TFileSizeLimit full(16);  // smaller than the record
      c.box->setCurrentIndex(c.choice);
      emit c.box->activated(c.choice);
    }
    ASSERT_EQ(script.Requests().size(), before + 1);
    EXPECT_EQ(script.Requests().back().caption, "Error");
    EXPECT_NE(script.Requests().back().text.find(Work("quorel.cfg")), std::string::npos) << script.Requests().back().text;
    EXPECT_EQ(c.box->currentIndex(), c.stored);
  }
  EXPECT_EQ(modes.size(), 0);
  const TConfigRecord after = ReadSettings();
  EXPECT_EQ(after.CaptureMode, stored.CaptureMode);
  EXPECT_EQ(after.PrintMode, stored.PrintMode);
  EXPECT_EQ(after.CaptureFormat, stored.CaptureFormat);
}

// A hotkey press whose handling raises shows the error like a menu command and the program goes on:
// the next press is handled as usual.
TEST_F(MainWindowTest, AHotkeyWhoseHandlingRaisesIsShownAndTheProgramGoesOn) {
  platform::FakeDesktop desktop(640, 480);
  TfrmMain w(desktop.Services());
  int rebuilt = 0;
  w.CaptureHooks.rebuildThumbViewer = [&](TfrmMain&) {
    if (++rebuilt == 1) throw EWriteError("Cannot write file \"thumbview.dat\". No space left on device");
  };
  w.SetThumbViewer(true);
  ASSERT_TRUE(desktop.Services().hotkeys->OnHotkey);
  desktop.Services().hotkeys->OnHotkey(106);  // the magnifier's key: only the capture's closing steps
  desktop.Services().hotkeys->OnHotkey(106);
  w.SetThumbViewer(false);
  EXPECT_EQ(rebuilt, 2);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, "Cannot write file \"thumbview.dat\". No space left on device");
  EXPECT_EQ(script.Requests()[0].caption, "Error");
}

TEST_F(MainWindowTest, StartUpTimerShowsTheWindowNormalOrMinimised) {
  {
    TfrmMain w;
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(w.ShowMainTimer->Enabled());
    EXPECT_EQ(w.ShowMainTimer->Interval(), 2000);
    w.ShowMainTimer->Fire();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.ShowMainTimer->Enabled());
  }
  SetRecord([](TConfigRecord& r) { r.StartMinimized = 1; r.NoMinimizeToTray = 1; });
  TfrmMain w;
  w.ShowMainTimer->Fire();
  EXPECT_TRUE(w.isMinimized());
}

// The notification-area icon of the window: its tip and menu, MinimizeToTray from the record, a
// minimised start that stays on the taskbar where there is no notification area (offscreen has none),
// and the menu's items reaching the window's own commands.
TEST_F(MainWindowTest, TrayIconFollowsTheRecordAndItsMenuReachesTheWindow) {
  SetRecord([](TConfigRecord& r) { r.StartMinimized = 1; r.NoMinimizeToTray = 0; });
  TfrmMain w;
  EXPECT_EQ(w.TrayIcon->Tip().toStdString(), "Quorel");
  EXPECT_TRUE(w.TrayIcon->MinimizeToTray);
  EXPECT_EQ(w.popQuorelMenu->defaultAction(), w.ShowQuorel1);
  EXPECT_EQ(w.ShowQuorel1->text().toStdString(), "&Show Quorel Window");
  EXPECT_EQ(w.ExitQuorel->text().toStdString(), "E&xit");
  w.ShowMainTimer->Fire();
  EXPECT_TRUE(w.isVisible());  // never hidden without a notification area
  EXPECT_TRUE(w.isMinimized());
  EXPECT_TRUE(w.TrayIcon->StartMinimized);

  // A double click on the icon runs "&Show Quorel Window".
  emit w.TrayIcon->SystemTrayIcon().activated(QSystemTrayIcon::DoubleClick);
  EXPECT_FALSE(w.isMinimized());

  SetRecord([](TConfigRecord& r) { r.NoMinimizeToTray = 1; });
  w.ApplySettings();
  EXPECT_FALSE(w.TrayIcon->MinimizeToTray);

  // "E&xit" asks as File > Exit does, and No keeps the window.
  SetRecord([](TConfigRecord& r) { r.ConfirmUnsaved = 1; });
  WritePicture(Work("pic1.bmp"), 4, 4);
  w.CaptureList().Add(Work("pic1.bmp"));
  script.Answer(mrNo);
  w.ExitQuorel->trigger();
  ASSERT_FALSE(script.Requests().empty());
  EXPECT_EQ(script.Requests().back().text, "Do you want to DELETE unsaved images?");
  EXPECT_TRUE(w.isVisible());
}

// The capture hotkeys: registered at start, replaced (not doubled) when the settings change, and a
// combination another program holds is named once in a "Warning".
TEST_F(MainWindowTest, HotkeysAreReplacedAndTakenOnesReported) {
  platform::FakeDesktop desktop;
  std::vector<int> fired;
  {
    TfrmMain w(desktop.Services());
    desktop.Services().hotkeys->OnHotkey = [&](int id) { fired.push_back(id); };
    EXPECT_TRUE(desktop.IsRegistered(101));
    EXPECT_TRUE(desktop.IsRegistered(102));
    desktop.PressHotkey(platform::kModControl | platform::kModAlt, 'P');
    desktop.PressHotkey(0, platform::kKeyPrint);
    SetRecord([](TConfigRecord& r) { r.HotkeyKey = 12; r.HotkeyShift = 1; });  // Ctrl+Alt+Shift+A
    w.ApplySettings();
    desktop.PressHotkey(platform::kModControl | platform::kModAlt, 'P');
    desktop.PressHotkey(platform::kModControl | platform::kModAlt | platform::kModShift, 'A');
    EXPECT_EQ(fired, std::vector<int>({102, 101, 102}));
    EXPECT_TRUE(script.Requests().empty());
  }
  EXPECT_FALSE(desktop.IsRegistered(101));  // released with the window

  desktop.TakeByOtherProgram(0, platform::kKeyPrint);
  SetRecord([](TConfigRecord& r) { r.HotkeyKey = 27; r.HotkeyShift = 0; });
  TfrmMain w(desktop.Services());
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Warning");
  EXPECT_EQ(script.Requests()[0].text, "Print Screen is in use by another program. Capture with Ctrl+Alt+P instead.");
  w.ApplySettings();  // the same failure is not told twice
  EXPECT_EQ(script.Requests().size(), 1u);
  desktop.TakeByOtherProgram(platform::kModControl | platform::kModAlt, 'P');
  w.ApplySettings();
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[1].text,
            "Another program is using Print Screen and Ctrl+Alt+P. Choose another key combination under Setup > Quorel.");
}

// A key with no modifier ticked is never grabbed (it would be taken from every other program): id 102
// is not registered, or released when the settings drop the last modifier, and Print Screen stays.
TEST_F(MainWindowTest, AKeyWithoutAModifierIsNeverRegistered) {
  platform::FakeDesktop desktop;
  std::vector<int> fired;
  SetRecord([](TConfigRecord& r) { r.HotkeyCtrl = r.HotkeyAlt = r.HotkeyShift = 0; });
  {
    TfrmMain w(desktop.Services());
    desktop.Services().hotkeys->OnHotkey = [&](int id) { fired.push_back(id); };
    EXPECT_TRUE(desktop.IsRegistered(101));
    EXPECT_FALSE(desktop.IsRegistered(102));
    EXPECT_FALSE(w.CombinationHeld);
    desktop.PressHotkey(0, 'P');
    SetRecord([](TConfigRecord& r) { r.HotkeyShift = 1; });
    w.ApplySettings();
    EXPECT_TRUE(desktop.IsRegistered(102));
    desktop.PressHotkey(platform::kModShift, 'P');
    SetRecord([](TConfigRecord& r) { r.HotkeyShift = 0; });
    w.ApplySettings();
    EXPECT_FALSE(desktop.IsRegistered(102));
    desktop.PressHotkey(0, 'P');
    EXPECT_EQ(fired, std::vector<int>({102}));
    EXPECT_TRUE(script.Requests().empty());

    // Without Print Screen either, the program says that no capture key is left.
    desktop.TakeByOtherProgram(0, platform::kKeyPrint);
    w.ApplySettings();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].text, "Print Screen is in use by another program, and no key combination is set. "
                                         "Choose one under Setup > Quorel.");
  }
  // A record of garbage bytes reads with its modifier fields at their defaults: Ctrl+Alt and the key.
  WriteText(Work("quorel.cfg"), std::string(64, '\x5a'));
  TfrmMain w(desktop.Services());
  EXPECT_TRUE(desktop.IsRegistered(102));
  desktop.Services().hotkeys->OnHotkey = [&](int id) { fired.push_back(id); };
  desktop.PressHotkey(0, 'Z');
  desktop.PressHotkey(platform::kModControl | platform::kModAlt, 'Z');
  EXPECT_EQ(fired, std::vector<int>({102, 102}));
}

// A settings record that is not a regular file is left as it is: the program starts on the defaults
// and says once why it cannot keep its settings; nothing is written through a link or over a pipe.
TEST_F(MainWindowTest, ASettingsRecordThatIsNoRegularFileIsLeftAloneAndToldOnce) {
  const std::string cfg = Work("quorel.cfg");
  const struct {
    const char* name;
    std::function<void()> make;
    const char* why;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(cfg + "/inside"); }, "it is a folder"},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0); }, "it is not a regular file"},
      {"a link to a pipe",
       [&] {
         ASSERT_EQ(mkfifo(Work("pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", cfg);
       },
       "it is not a regular file"},
      {"a link that leads nowhere", [&] { fs::create_symlink(work.path + "/gone/x.cfg", cfg); },
       "it is a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(cfg);
    fs::remove(Work("pipe"));
    c.make();
    const auto before = fs::symlink_status(cfg).type();
    TScriptedMessages told;
    platform::FakeDesktop desktop;
    TfrmMain w(desktop.Services());
    ASSERT_EQ(told.Requests().size(), 1u);
    EXPECT_EQ(told.Requests()[0].caption, "Warning");
    EXPECT_EQ(told.Requests()[0].text, "Quorel cannot keep its settings in \"" + cfg + "\": " + c.why +
                                           ". It runs with the default settings.");
    EXPECT_EQ(ReadSettings(), TConfigRecord{});
    EXPECT_TRUE(desktop.IsRegistered(102));
    w.ApplySettings();  // said once
    EXPECT_EQ(told.Requests().size(), 1u);
    EXPECT_EQ(fs::symlink_status(cfg).type(), before);
    EXPECT_FALSE(fs::exists(work.path + "/gone"));
    if (fs::exists(Work("pipe"))) {
      EXPECT_TRUE(fs::is_fifo(Work("pipe")));
    }
  }
}

// A record the user may not read (mode 000) gives the defaults: the program says so once at start,
// naming the file and the cause. A choice made in a box then holds for the run, is not written over the
// user's record, and says once that it cannot be saved.
TEST_F(MainWindowTest, AnUnreadableSettingsRecordIsToldOnceAndNeverReplaced) {
  const std::string cfg = Work("quorel.cfg");
  TConfigRecord stored;
  stored.CaptureMode = 4;
  stored.Grayscale = 1;
  WriteSettings(stored);
  ASSERT_EQ(::chmod(cfg.c_str(), 0), 0);
  const TPermissionsHold permissions;
  TScriptedMessages told;
  platform::FakeDesktop desktop;
  TfrmMain w(desktop.Services());
  ASSERT_EQ(told.Requests().size(), 1u);
  EXPECT_EQ(told.Requests()[0].caption, "Warning");
  EXPECT_EQ(told.Requests()[0].text, "Quorel cannot read its settings from \"" + cfg +
                                         "\": Permission denied. It runs with the default settings.");
  EXPECT_EQ(w.cboCapSelection->currentIndex(), 0);
  w.ApplySettings();  // said once
  EXPECT_EQ(told.Requests().size(), 1u);

  w.cboPrintSelection->setCurrentIndex(2);
  emit w.cboPrintSelection->activated(2);
  ASSERT_EQ(told.Requests().size(), 2u);
  EXPECT_EQ(told.Requests()[1].caption, "Warning");
  EXPECT_EQ(told.Requests()[1].text, "The change cannot be saved in \"" + cfg +
                                         "\": Quorel cannot read its settings there (Permission denied), and saving "
                                         "would replace them. The change holds until Quorel ends.");
  w.cboDefaultFormat->setCurrentIndex(4);
  emit w.cboDefaultFormat->activated(4);
  EXPECT_EQ(told.Requests().size(), 2u);
  EXPECT_EQ(w.cboPrintSelection->currentIndex(), 2);
  EXPECT_EQ(GetSettingField(2), 2);
  EXPECT_EQ(ReadSettings().CaptureFormat, 4);
  w.ApplySettings();
  EXPECT_EQ(w.cboPrintSelection->currentIndex(), 2);
  EXPECT_EQ(w.cboDefaultFormat->currentIndex(), 4);
  EXPECT_EQ(told.Requests().size(), 2u);
  // The user's own record is there as it was.
  EXPECT_EQ(fs::status(cfg).permissions(), fs::perms::none);
  ASSERT_EQ(::chmod(cfg.c_str(), 0600), 0);
  std::ifstream in(cfg, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto expected = EncodeConfigRecord(stored);
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
}

// Leaving: the question comes only when asked for, when unsaved files exist and a listed capture is
// still inside the work folder; No keeps the program, Yes ends it. The clean-up runs only when the
// close is accepted, and keeps the settings and choice files (whatever their case), the single
// instance's lock, read-only files, hidden files and folders.
TEST_F(MainWindowTest, ExitQuestionAndCleanUp) {
  struct Case {
    const char* name;
    int confirm;
    bool listedInWorkFolder;
    int answer;
    bool asks;
    bool closes;
  };
  const Case cases[] = {
      {"no confirmation wanted", 0, true, mrNo, false, true},
      {"unsaved capture, answer No", 1, true, mrNo, true, false},
      {"unsaved capture, answer Yes", 1, true, mrYes, true, true},
      {"every listed capture saved elsewhere", 1, false, mrNo, false, true},
  };
  for (const Case& c : cases) {
    for (bool byCloseBox : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byCloseBox ? " (close box)" : " (File > Exit)"));
      TTempWorkFolder folder;
      fs::create_directories(folder.path + "/quorel");
      TScriptedMessages answers;
      TConfigRecord rec;
      rec.ConfirmUnsaved = c.confirm;
      WriteSettings(rec);
      WritePicture(folder.WorkFile("pic1.bmp"), 4, 4);
      WriteText(folder.WorkFile("QUOREL.CFG"), "kept");
      WriteText(folder.WorkFile("Jpeg.cfg"), "kept");
      WriteText(folder.WorkFile("scratch.txt"), "scratch");
      WriteText(folder.WorkFile(".hidden"), "hidden");
      WriteText(folder.WorkFile("locked.bmp"), "read-only");
      ::chmod(folder.WorkFile("locked.bmp").c_str(), 0444);
      fs::create_directory(folder.WorkFile("sub"));
      // The single instance holds its lock in the work folder: it stays.
      TSingleInstance instance;
      ASSERT_EQ(instance.Acquire(folder.path + "/quorel"), TSingleInstance::TState::First);
      ASSERT_TRUE(fs::exists(folder.WorkFile(kInstanceLockName)));
      {
        TfrmMain w;
        if (!c.listedInWorkFolder) w.CaptureList().SetPath(0, folder.path + "/saved/pic1.bmp");
        w.show();
        QSignalSpy accepted(&w, &TfrmMain::closeAccepted);
        answers.Answer(c.answer);
        if (byCloseBox) w.close();
        else w.Exit2->trigger();
        EXPECT_EQ(answers.Requests().size(), c.asks ? 1u : 0u);
        if (c.asks) {
          EXPECT_EQ(answers.Requests()[0].text, "Do you want to DELETE unsaved images?");
          EXPECT_EQ(answers.Requests()[0].caption, "Quorel");
          EXPECT_EQ(answers.Requests()[0].buttons, unsigned(mbYes | mbNo));
        }
        EXPECT_EQ(accepted.size(), c.closes ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !c.closes);
        EXPECT_EQ(answers.Requests().size(), c.asks ? 1u : 0u);  // asked once, never twice
        EXPECT_TRUE(fs::exists(folder.WorkFile(kInstanceLockName)));
      }
      // The window has gone. Only a close the rules allowed cleaned up; a window that stayed open
      // until it was destroyed kept everything.
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(folder.path + "/quorel"))
        if (e.path().filename() != kInstanceLockName && !fs::is_socket(e.path())) left.push_back(e.path().filename().string());
      std::sort(left.begin(), left.end());
      if (c.closes)
        EXPECT_EQ(left, std::vector<std::string>({".hidden", "Jpeg.cfg", "QUOREL.CFG", "locked.bmp", "quorel.cfg", "sub"}));
      else
        EXPECT_EQ(left, std::vector<std::string>({".hidden", "Jpeg.cfg", "QUOREL.CFG", "locked.bmp", "pic1.bmp", "quorel.cfg",
                                                  "scratch.txt", "sub"}));
    }
  }
}

// When the program could not make sure it runs alone, another instance may be using the work folder:
// the window lists none of the captures it finds there and its exit deletes only the captures it took
// itself (those saved elsewhere since included). Owning the folder, it lists and cleans up everything.
TEST_F(MainWindowTest, ASharedWorkFolderKeepsTheCapturesTheWindowDidNotTake) {
  struct Case {
    const char* name;
    TfrmMain::TWorkFolderUse use;
    int listedAtStart;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"owned", TfrmMain::TWorkFolderUse::Owned, 1, {"quorel.cfg"}},
      {"shared", TfrmMain::TWorkFolderUse::Shared, 0, {"pic1.bmp", "quorel.cfg", "scratch.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(work.path + "/quorel")) fs::remove_all(e.path());
    SetRecord([](TConfigRecord& rec) { rec.ConfirmUnsaved = 0; });
    // Another instance's capture and scratch file.
    WritePicture(Work("pic1.bmp"), 4, 4);
    WriteText(Work("scratch.txt"), "scratch");
    {
      TfrmMain w(platform::DesktopServices{}, nullptr, c.use);
      EXPECT_EQ(w.CaptureList().Count(), c.listedAtStart);
      // Two captures of its own; the second is saved elsewhere afterwards.
      for (const char* name : {"pic2.bmp", "pic3.bmp"}) {
        WritePicture(Work(name), 4, 4);
        w.CaptureList().Add(Work(name));
      }
      w.CaptureList().SetPath(w.CaptureList().Count() - 1, work.path + "/saved.bmp");
      w.show();
      QSignalSpy accepted(&w, &TfrmMain::closeAccepted);
      w.Exit2->trigger();
      EXPECT_EQ(accepted.size(), 1);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(work.path + "/quorel")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}
