// The main window's print commands and the capture road's print, on the program's printer writing a
// PDF file (100-dpi Letter, printable area 725 x 975), checked with poppler's tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QProgressBar>
#include <filesystem>

#include "app/bannerscreen.h"
#include "app/commands.h"
#include "app/core/capturefiles.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "app/printcommands.h"
#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "framework/keepanswering.h"
#include "framework/qt/printer.h"
#include "imaging/canvas.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/mainwindowtest.h"
#include "support/pdfpeers.h"
#include "support/pdfprinter.h"
#include "support/peers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class PrintCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    SetScreen(1024, 768);
    PrintIntoPdf(pdf);
    window = std::make_unique<TfrmMain>(desk.Services());
    InstallCommands(*window);
  }
  void TearDown() override { SetCaptionClock(nullptr); }

  static void SetScreen(int w, int h) {
    platform::DisplayInfo screen;
    screen.width = w;
    screen.height = h;
    platform::SetDisplayInfo(screen);
  }
  // A black capture of W x H in the work folder, listed and selected.
  std::string AddCapture(int w, int h, bool selected = true) {
    TBitmapGraphic picture;
    picture.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    TDibCanvas(picture).FillRect(Rect(0, 0, w, h), RGB(0, 0, 0));
    const std::string path = WriteCaptureFile(picture, cfBmp, work.path + "/quorel");
    TCaptureList& list = window->CaptureList();
    list.SetSelected(list.Add(path), selected);
    return path;
  }
  std::vector<std::string> ModalNames() const {
    std::vector<std::string> names;
    for (const auto& r : script.Records())
      if (r.kind == TScriptedMessages::TKind::Modal) names.push_back(r.text);
    return names;
  }
  std::vector<std::pair<int, int>> ImageSizes() const {
    std::vector<std::pair<int, int>> sizes;
    for (const TPdfImage& i : ReadPdfImages(pdf)) sizes.push_back({i.width, i.height});
    return sizes;
  }
  std::string Text() const { return ProgramOutput({"pdftotext", pdf, "-"}); }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktop desk{1024, 768};
  std::string pdf = work.path + "/printed.pdf";
  std::unique_ptr<TfrmMain> window;
};

}  // namespace

// Each command's checks before the print dialog: an empty list, and a list with nothing selected.
TEST_F(PrintCommandsTest, ChecksForAnEmptyListAndAnEmptySelection) {
  struct Case {
    const char* name;
    QAction* TfrmMain::*action;
    bool messageWhenEmpty, messageWhenNoneSelected;
  } cases[] = {
      {"Image(s)", &TfrmMain::Images1perpage, false, true},
      {"Caption Above", &TfrmMain::CaptionAboveImage, true, true},
      {"Caption Below", &TfrmMain::CaptionBelowImage, true, true},
      {"Time-Date Above", &TfrmMain::TimeDateAboveImage, true, true},
      {"Time-Date Below", &TfrmMain::TimeDateBelowImage, true, true},
      {"Stretch", &TfrmMain::ImagesStretchToFullPage2, true, false},
      {"Many", &TfrmMain::ImagesAsManyToAPage1, true, true},
      {"Thumbnails", &TfrmMain::ImagesAsThumbnails1, true, true},
  };
  for (bool empty : {true, false}) {
    if (!empty) AddCapture(40, 30, false);
    for (const Case& c : cases) {
      TScriptedMessages messages;
      QAction* action = (*window).*c.action;
      ASSERT_TRUE(action->isEnabled()) << c.name;
      action->trigger();
      const bool message = empty ? c.messageWhenEmpty : c.messageWhenNoneSelected;
      ASSERT_EQ(messages.Requests().size(), message ? 1u : 0u) << c.name << " empty " << empty;
      if (message) {
        EXPECT_EQ(messages.Requests()[0].text, "Please select an image.");
        EXPECT_EQ(messages.Requests()[0].caption, "Error");
        EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtWarning);
      }
      // Stretch goes on to the print dialog with a list that has captures, selected or not.
      EXPECT_EQ(messages.PrintRequests().size(), !empty && !message && c.action == &TfrmMain::ImagesStretchToFullPage2 ? 1u : 0u)
          << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintCommandsTest, CancelledPrintDialogPrintsNothing) {
  AddCapture(40, 30);
  script.AnswerPrint(false);
  window->Images1perpage->trigger();
  EXPECT_EQ(script.PrintRequests().size(), 1u);
  EXPECT_FALSE(fs::exists(pdf));
}

// Every selected capture in one job: the tall one in strips, each on its own pages; the view stays.
TEST_F(PrintCommandsTest, ImagesPrintsTheSelectionInOneJob) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  SetScreen(800, 600);
  const std::string shown = AddCapture(64, 48, false);
  AddCapture(800, 1200);
  AddCapture(400, 300);
  window->ShowImageFile(shown);
  script.AnswerPrint(true);
  window->Images1perpage->trigger();
  const TPdfInfo info = ReadPdfInfo(pdf);
  EXPECT_EQ(info.title, "Quorel");
  EXPECT_EQ(info.pages, 3);
  EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{800, 1076}, {800, 124}, {400, 300}}));
  EXPECT_EQ(window->MainImage().Graphic().Width(), 64);
  EXPECT_TRUE(script.Requests().empty());
}

// Too tall and unreadable captures are named and skipped; the rest are packed.
TEST_F(PrintCommandsTest, ManyToAPageSkipsTheTooTallAndTheUnreadable) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  for (int k = 0; k < 3; ++k) AddCapture(400, 300);
  AddCapture(300, 1025);
  const std::string broken = AddCapture(400, 300);
  WriteFileBytes(broken, "not a picture");
  AddCapture(400, 300);
  AddCapture(400, 1024);  // the tallest that is printed: 283 x 725, below the two rows on a page of its own
  script.AnswerPrint(true);
  window->ImagesAsManyToAPage1->trigger();
  EXPECT_EQ(ModalNames(), std::vector<std::string>{"frmPrintError"});
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_NE(script.Requests()[0].text.find(broken), std::string::npos) << script.Requests()[0].text;
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 2);
  EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{400, 300}, {400, 300}, {400, 300}, {400, 300}, {400, 1024}}));
  const std::string text = Text();
  EXPECT_NE(text.find("pic1.bmp"), std::string::npos) << text;
  EXPECT_EQ(text.find("pic4.bmp"), std::string::npos) << text;
}

TEST_F(PrintCommandsTest, CaptionsAskForTheirTextEachWithTheDateAndTimeWhenAsked) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const QDateTime when(QDate(2026, 3, 4), QTime(5, 6));
  SetCaptionClock([when] { return when; });
  const std::string stamp = QLocale::system().toString(when.date(), QLocale::ShortFormat).toStdString() + " " +
                            QLocale::system().toString(when.time(), QLocale::ShortFormat).toStdString();
  AddCapture(400, 300);
  AddCapture(300, 1100);  // refused
  AddCapture(200, 150);
  script.AnswerPrint(true);
  script.AnswerInput("Quarterly");
  script.CancelInput();
  window->TimeDateAboveImage->trigger();
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const auto& r : script.Records())
    if (r.kind == TScriptedMessages::TKind::Input) inputs.push_back({r.caption, r.text});
  EXPECT_EQ(inputs, (std::vector<std::pair<std::string, std::string>>(
                        2, {"Caption, Date, Time Above Image", "Enter Comment"})));
  EXPECT_EQ(ModalNames(), std::vector<std::string>{"frmPrintError"});
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 2);
  const std::string text = Text();
  EXPECT_NE(text.find("Quarterly " + stamp), std::string::npos) << text;
  EXPECT_NE(text.find("\f" + stamp), std::string::npos) << "the cancelled caption prints date and time only\n" << text;

  // Without the stamp a cancelled caption prints no line.
  fs::remove(pdf);
  script.AnswerPrint(true);
  script.CancelInput();
  script.CancelInput();
  window->CaptionBelowImage->trigger();
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 2);
  EXPECT_EQ(ReadPdfWords(pdf).size(), 0u) << Text();
  EXPECT_EQ(CaptionTitle(false, false), "Caption Below Image");
  EXPECT_EQ(CaptionTitle(true, false), "Caption Above Image");
  EXPECT_EQ(CaptionTitle(false, true), "Caption, Date, Time Below Image");
}

TEST_F(PrintCommandsTest, ThumbnailsSkipMissingFilesSilently) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  AddCapture(640, 480);
  const std::string gone = AddCapture(640, 480);
  AddCapture(480, 640);
  fs::remove(gone);
  script.AnswerPrint(true);
  window->ImagesAsThumbnails1->trigger();
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
  EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{113, 84}, {113, 84}}));
  const std::string text = Text();
  EXPECT_NE(text.find("pic1.bmp"), std::string::npos) << text;
  EXPECT_NE(text.find("pic3.bmp"), std::string::npos) << text;
  EXPECT_TRUE(window->ProgressBar->isHidden());

  // The same body without a progress bar, as the thumbnails viewer may run it.
  fs::remove(pdf);
  PrintFilesAsThumbnails({window->CaptureList().Entry(0).path}, nullptr);
  EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{113, 84}}));
}

// A long print runs on the GUI thread: between its pictures the windows are let repaint and answer the
// window manager, so a print of many captures never leaves the program unanswering.
TEST_F(PrintCommandsTest, EveryLayoutKeepsTheWindowsAnsweringBetweenItsPictures) {
  constexpr int kCaptures = 12;
  for (int k = 0; k < kCaptures; ++k) AddCapture(160, 120);
  int calls = 0;
  SetKeepAnsweringHandler([&calls] { ++calls; });
  struct TRestore {
    ~TRestore() { SetKeepAnsweringHandler(nullptr); }
  } restore;
  const std::pair<const char*, QAction* TfrmMain::*> layouts[] = {
      {"Image(s)", &TfrmMain::Images1perpage},
      {"Stretch", &TfrmMain::ImagesStretchToFullPage2},
      {"Many", &TfrmMain::ImagesAsManyToAPage1},
      {"Thumbnails", &TfrmMain::ImagesAsThumbnails1},
  };
  for (const auto& [name, action] : layouts) {
    calls = 0;
    script.AnswerPrint(true);
    ((*window).*action)->trigger();
    EXPECT_GE(calls, kCaptures) << name;
  }
  EXPECT_TRUE(script.Requests().empty());
}

TEST_F(PrintCommandsTest, StretchFillsThePageAndRefusesTheTooTall) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  AddCapture(400, 300);
  AddCapture(300, 1025);
  script.AnswerPrint(true);
  window->ImagesStretchToFullPage2->trigger();
  EXPECT_EQ(ModalNames(), std::vector<std::string>{"frmPrintError"});
  EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
  const TPixelBox ink = RenderPdfPage(pdf, 1, work.path).InkBox();
  EXPECT_EQ(InkMismatch(ink, {50, 25, 50 + 725, 25 + 543}), "");
}

TEST_F(PrintCommandsTest, PrinterFailureSaysSoWithTheReason) {
  AddCapture(40, 30);
  Printer().setOutputFileName(QString::fromStdString(work.path + "/no/such/folder/out.pdf"));
  script.AnswerPrint(true);
  window->Images1perpage->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text.rfind(std::string(kPrinterNotResponding) + "\n", 0), 0u) << script.Requests()[0].text;
  EXPECT_NE(script.Requests()[0].text.find("no/such/folder/out.pdf"), std::string::npos);
  EXPECT_EQ(script.Requests()[0].type, TMsgDlgType::mtError);
}

TEST_F(PrintCommandsTest, PrinterSetupOpensThePageSetupDialog) {
  ASSERT_TRUE(window->Printer1->isEnabled());
  window->Printer1->trigger();
  ASSERT_EQ(script.Records().size(), 1u);
  EXPECT_EQ(script.Records()[0].kind, TScriptedMessages::TKind::PageSetup);
}

// Print and Capture prints, saves and shows the banner; Print Only prints, clears the view and shows
// the banner.
TEST_F(PrintCommandsTest, CaptureRoadPrintsThenShowsTheBanner) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  desk.FillScreen({0, 0, 1024, 768}, 0x000000);
  struct Case {
    int printMode;
    int listed;
    bool viewCleared;
  } cases[] = {{0, 1, false}, {1, 1, true}};
  for (const Case& c : cases) {
    TConfigRecord rec = ReadSettings();
    rec.PrintMode = c.printMode;
    rec.PrintSize = 2;  // stretched to the page
    WriteSettings(rec);
    fs::remove(pdf);
    std::string enterText;
    script.AnswerModal([&](const TModalRequest& request) {
      enterText = static_cast<TfrmAds*>(request.window)->lblEnter->text().toStdString();
      return int(mrOk);
    });
    desk.PressHotkey(0, platform::kKeyPrint);
    EXPECT_EQ(enterText, kBannerEnterAfterPrint) << c.printMode;
    EXPECT_EQ(window->CaptureList().Count(), c.listed) << c.printMode;
    EXPECT_EQ(window->MainImage().Graphic().IsEmpty(), c.viewCleared) << c.printMode;
    EXPECT_EQ(ReadPdfInfo(pdf).pages, 1) << c.printMode;
    EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{1024, 768}})) << c.printMode;
    EXPECT_EQ(InkMismatch(RenderPdfPage(pdf, 1, work.path).InkBox(), {50, 25, 50 + 725, 25 + 543}, 1), "")
        << c.printMode;
  }
  EXPECT_TRUE(script.Requests().empty());
}

// A hotkey pressed while a print runs, while it reads its pictures or between its pages: the capture is
// taken and saved at once, and its print waits until the running print has ended; each arrives whole
// (the PDF file of the first holds all its pages before the second replaces it). A close request in the
// middle of the print is answered once, after it (here its confirmation is answered No); a print command
// asked for meanwhile waits as well.
TEST_F(PrintCommandsTest, AHotkeyOrACloseDuringAPrintWaitsForItsEnd) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  const TLoopPost before = InstallEventLoop([](TLoopCall call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
  });
  desk.FillScreen({0, 0, 1024, 768}, 0x000000);
  TConfigRecord rec = ReadSettings();
  rec.PrintMode = 0;
  rec.PrintSize = 2;
  rec.CaptureFormat = 4;  // PNG, so the captures the hotkey saves do not take the BMP names
  rec.ConfirmUnsaved = 1;
  WriteSettings(rec);
  constexpr int kCaptures = 6;
  for (int k = 0; k < kCaptures; ++k) AddCapture(160, 120);
  const auto confirmations = [this] {
    int n = 0;
    for (const TMessageRequest& r : script.Requests()) n += r.text == "Do you want to DELETE unsaved images?";
    return n;
  };
  struct TRestore {
    TLoopPost loop;
    ~TRestore() {
      SetKeepAnsweringHandler(nullptr);
      InstallEventLoop(loop);
    }
  } restore{before};
  // Each of the six pictures is read after a call, the pages come after: the second call is a hotkey
  // while the third picture is read, the ninth one between pages.
  int round = 0;
  for (const int at : {2, 9}) {
    SCOPED_TRACE(at);
    ++round;
    fs::remove(pdf);
    int calls = 0, listedInside = -1, asked = -1;
    SetKeepAnsweringHandler([&] {
      if (++calls != at) return;
      desk.PressHotkey(0, platform::kKeyPrint);
      listedInside = window->CaptureList().Count();
      window->close();
      window->close();
      window->Images1perpage->trigger();  // a print command, had a box of the print let it through
      asked = confirmations();
    });
    script.AnswerPrint(true);
    window->Images1perpage->trigger();
    SetKeepAnsweringHandler(nullptr);
    // The capture was saved when asked; the first print is whole and nothing else ran inside it.
    EXPECT_EQ(listedInside, kCaptures + round);
    EXPECT_EQ(asked, round - 1);
    EXPECT_EQ(ReadPdfInfo(pdf).pages, kCaptures);
    EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>(kCaptures, {160, 120})));
    EXPECT_EQ(script.Requests().size(), size_t(round - 1));
    // After it: the capture's print replaces the file with its one page, then the close asks once and
    // the print command the user asked for comes.
    script.Answer(mrNo);
    script.AnswerPrint(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadPdfInfo(pdf).pages, 1);
    EXPECT_EQ(ImageSizes(), (std::vector<std::pair<int, int>>{{1024, 768}}));
    EXPECT_EQ(confirmations(), round);
    EXPECT_EQ(script.Requests().size(), size_t(round));
    EXPECT_EQ(script.Records().back().kind, TScriptedMessages::TKind::Print);
    window->CaptureList().ClearSelection();
    for (int k = 0; k < kCaptures; ++k) window->CaptureList().SetSelected(k, true);
  }
  EXPECT_EQ(window->CaptureList().Count(), kCaptures + 2);
  EXPECT_EQ(ModalNames(), (std::vector<std::string>{"frmAds", "frmAds"}));  // the banner after each hotkey print
}

// Print Only keeps a capture whose print failed, selected and shown, as Print and Capture would; one
// that printed leaves nothing behind.
TEST_F(PrintCommandsTest, PrintOnlyKeepsACaptureWhosePrintFailed) {
  desk.FillScreen({0, 0, 1024, 768}, 0x000000);
  TConfigRecord rec = ReadSettings();
  rec.PrintMode = 1;
  WriteSettings(rec);
  Printer().setOutputFileName(QString::fromStdString(work.path + "/gone/out.pdf"));
  desk.PressHotkey(0, platform::kKeyPrint);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  ASSERT_EQ(window->CaptureList().Count(), 1);
  EXPECT_EQ(window->CaptureList().Selected(), 0);
  EXPECT_TRUE(fs::exists(window->CaptureList().Entry(0).path));
  EXPECT_EQ(window->MainImage().Graphic().Width(), 1024);

  Printer().setOutputFileName(QString::fromStdString(pdf));
  desk.PressHotkey(0, platform::kKeyPrint);
  EXPECT_EQ(window->CaptureList().Count(), 1);
  EXPECT_TRUE(window->MainImage().Graphic().IsEmpty());
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(script.Requests().size(), 1u);
}
