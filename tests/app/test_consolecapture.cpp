// The console captures in the program, over the scripted desktop: the mode box starts and stops the
// clipboard watch, a change with a terminal in front becomes a text file (9), a text picture (8) or a
// picture capture (10), printing goes to a PDF file, and the text folder is chosen with the folder
// dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPrinter>
#include <QScopeGuard>
#include <QTimer>
#include <filesystem>

#include "app/commands.h"
#include "app/consolecapture.h"
#include "app/core/choicefiles.h"
#include "app/core/consolecapture.h"
#include "app/core/settings.h"
#include "app/folderbrowsedlg.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/qt/printer.h"
#include "framework/userfolders.h"
#include "framework/workfolder.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/fakedesktop.h"
#include "support/fulldisk.h"
#include "support/mainwindowtest.h"
#include "support/qtapp.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class ConsoleCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    fs::create_directory(logs);
    WriteLine(work.WorkFile("dospath.dat"), logs + "/");
    Printer().setOutputFileName(QString::fromStdString(pdf));
    terminal = desk.AddWindow({"XTerm", "bash", {0, 0, 400, 300}, {2, 20, 398, 298}});
    editor = desk.AddWindow({"Gedit", "notes", {400, 0, 800, 300}, {402, 20, 798, 298}});
    desk.SetActiveWindow(terminal);
    window = std::make_unique<TfrmMain>(desk.Services());
    InstallCommands(*window);
  }

  void SetModes(int capture, int print) {
    TConfigRecord rec = ReadSettings();
    rec.PrintMode = print;
    rec.CaptureFormat = 0;  // BMP
    WriteSettings(rec);
    window->cboCapSelection->setCurrentIndex(capture);
    window->cboCapSelectionClick();  // mode 9 asks for the folder: cancelled unless answered
  }
  // The user copies Text in the terminal.
  void CopyText(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
    desk.ChangeClipboard(false);
  }
  std::string ClipboardText() const { return QApplication::clipboard()->text().toStdString(); }
  std::string PrintedText() const { return ProgramOutput({"pdftotext", "-layout", pdf, "-"}); }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktop desk{800, 600};
  platform::WindowId terminal = 0;
  platform::WindowId editor = 0;
  std::string logs = work.path + "/logs";
  std::string pdf = work.path + "/printed.pdf";
  std::unique_ptr<TfrmMain> window;
};

}  // namespace

TEST_F(ConsoleCaptureTest, TextFileModeWritesNumberedFilesAndPrintsInPrintOnly) {
  SetModes(9, 2);
  CopyText("ls -l\ntotal 0");
  CopyText("second copy");
  EXPECT_EQ(ReadFileBytes(logs + "/dostext1.txt"), "ls -l\ntotal 0\n");
  EXPECT_EQ(ReadFileBytes(logs + "/dostext2.txt"), "second copy\n");
  EXPECT_EQ(ClipboardText(), "");
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(window->CaptureList().Count(), 0);

  // Print only: printed, and the file deleted again.
  SetModes(9, 1);
  CopyText("printed console line");
  EXPECT_FALSE(fs::exists(logs + "/dostext3.txt"));
  EXPECT_NE(PrintedText().find("printed console line"), std::string::npos) << PrintedText();
  EXPECT_EQ(window->CaptureList().Count(), 0);
  EXPECT_TRUE(script.Requests().empty());
  ASSERT_EQ(script.Records().size(), 2u);  // the two folder dialogs, cancelled
  EXPECT_EQ(script.Records()[1].text, "FolderBrowseDlg");
}

// A long text runs onto more pages instead of off the first one.
TEST_F(ConsoleCaptureTest, PrintedTextStartsNewPages) {
  SetModes(9, 1);
  std::string text;
  for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\n";
  CopyText(text);
  const std::string printed = PrintedText();
  EXPECT_NE(printed.find("line 1\n"), std::string::npos);
  EXPECT_NE(printed.find("line 150"), std::string::npos);
  EXPECT_GE(std::count(printed.begin(), printed.end(), '\f'), 2) << "one page only";
}

TEST_F(ConsoleCaptureTest, TextFileFailuresLeaveClipboardAndSayWhy) {
  SetModes(9, 2);
  WriteLine(work.WorkFile("dospath.dat"), work.path + "/gone");
  CopyText("kept");
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_NE(script.Requests()[0].text.find(work.path + "/gone/dostext1.txt"), std::string::npos);
  EXPECT_EQ(ClipboardText(), "kept");

  // A printer that cannot start a job: the printer message, the file and the clipboard stay.
  WriteLine(work.WorkFile("dospath.dat"), logs);
  SetModes(9, 0);
  Printer().setOutputFileName(QString::fromStdString(work.path + "/no/such/folder/out.pdf"));
  CopyText("not printed");
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[1].caption, "Error");
  // The printer message, with why on a second line.
  EXPECT_EQ(script.Requests()[1].text.rfind(std::string(kPrinterNotResponding) + "\n", 0), 0u) << script.Requests()[1].text;
  EXPECT_NE(script.Requests()[1].text.find(work.path + "/no/such/folder/out.pdf"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(logs + "/dostext1.txt"), "not printed\n");
  EXPECT_EQ(ClipboardText(), "not printed");
}

TEST_F(ConsoleCaptureTest, TextAsGraphicListsOnlyWhenNotPrintOnly) {
  SetModes(8, 1);
  CopyText("print me");
  EXPECT_EQ(window->CaptureList().Count(), 0);
  EXPECT_NE(PrintedText().find("print me"), std::string::npos);
  fs::remove(pdf);

  // Capture only: a row, nothing printed; a 120 x 60 text is drawn whole.
  SetModes(8, 2);
  std::string text;
  for (int i = 0; i < 60; ++i) text += std::string(119, i == 59 ? ' ' : 'x') + "#\n";
  CopyText(text);
  ASSERT_EQ(window->CaptureList().Count(), 1);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(ClipboardText(), "");
  TBitmapGraphic saved;
  saved.LoadFromFile(window->CaptureList().Entry(0).path);
  EXPECT_EQ(window->StatPanel->text().toStdString().rfind(window->CaptureList().Entry(0).path, 0), 0u);
  // The last line's "#" at column 120 lies in the picture's bottom-right corner: dark pixels there.
  const int w = saved.Width(), h = saved.Height();
  ASSERT_GT(w, 120 * 5);
  int dark = 0;
  for (int y = h * 59 / 60; y < h; ++y)
    for (int x = w * 118 / 120; x < w; ++x) dark += (saved.GetPixelColor(x, y) & 0xFF) < 0x80;
  EXPECT_GT(dark, 0);
  // ... and nothing but white to the left of it on that line.
  int darkLeft = 0;
  for (int y = h * 59 / 60; y < h; ++y)
    for (int x = 0; x < w * 110 / 120; ++x) darkLeft += (saved.GetPixelColor(x, y) & 0xFF) < 0x80;
  EXPECT_EQ(darkLeft, 0);
}

// A capture that cannot be saved (the file-size limit, a full disk) is said by the file and the reason,
// and the program goes on: no capture is lost, and the next copy is captured as usual.
// (Each copy is another picture: the same picture again at once is a clipboard manager's echo.)
TEST_F(ConsoleCaptureTest, ACaptureThatCannotBeSavedIsSaidAndNothingIsLost) {
  SetModes(10, 2);
  QImage picture(200, 150, QImage::Format_RGB32);
  picture.fill(qRgb(30, 120, 200));
  QApplication::clipboard()->setImage(picture);
  desk.ChangeClipboard(false);
  ASSERT_EQ(window->CaptureList().Count(), 1);
  const std::string first = window->CaptureList().Entry(0).path;
  {
    TFileSizeLimit full(1000);
    picture.fill(qRgb(40, 120, 200));
    QApplication::clipboard()->setImage(picture);
    desk.ChangeClipboard(false);
  }
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_EQ(script.Requests()[0].text, "Cannot write file \"" + work.WorkFile("pic2.bmp") + "\". File too large");
  EXPECT_EQ(window->CaptureList().Count(), 1);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_FALSE(fs::exists(work.WorkFile("pic2.bmp")));
  picture.fill(qRgb(50, 120, 200));
  QApplication::clipboard()->setImage(picture);
  desk.ChangeClipboard(false);
  EXPECT_EQ(window->CaptureList().Count(), 2);
  EXPECT_TRUE(fs::exists(work.WorkFile("pic2.bmp")));
}

// A text too large for a picture (a line of ten million characters) is refused with a message: nothing
// is made or printed, the clipboard keeps the text, and the next copy is captured as usual.
TEST_F(ConsoleCaptureTest, ATextTooLargeForAPictureIsRefused) {
  SetModes(8, 0);
  const std::string huge(10'000'000, 'x');
  CopyText(huge);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, kTextTooLargeForPicture);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_EQ(window->CaptureList().Count(), 0);
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(ClipboardText().size(), huge.size());
  SetModes(8, 2);
  CopyText("dir");
  EXPECT_EQ(window->CaptureList().Count(), 1);
  EXPECT_EQ(script.Requests().size(), 1u);
}

// Only a change made by someone else, with a terminal in front, in a console mode, captures; choosing
// the mode again or activating the window does not watch twice.
TEST_F(ConsoleCaptureTest, OnlyOtherProgramsChangesWithATerminalInFrontCapture) {
  SetModes(10, 2);
  window->cboCapSelectionClick();
  window->activateWindow();
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(qRgb(200, 40, 40));
  TConfigRecord rec = ReadSettings();
  rec.Grayscale = 1;
  WriteSettings(rec);

  desk.SetActiveWindow(editor);
  QApplication::clipboard()->setImage(picture);
  desk.ChangeClipboard(false);
  EXPECT_EQ(window->CaptureList().Count(), 0);

  desk.SetActiveWindow(terminal);
  desk.ChangeClipboard(true);
  EXPECT_EQ(window->CaptureList().Count(), 0);
  desk.ChangeClipboard(false);
  ASSERT_EQ(window->CaptureList().Count(), 1);
  // Grey put the view on the clipboard: that change is the program's own and captures nothing.
  const QImage clip = QApplication::clipboard()->image();
  EXPECT_EQ(qRed(clip.pixel(5, 5)), qGreen(clip.pixel(5, 5)));
  desk.ChangeClipboard(true);
  EXPECT_EQ(window->CaptureList().Count(), 1);

  // "Full Screen" stops the watch.
  SetModes(0, 2);
  QApplication::clipboard()->setImage(picture);
  desk.ChangeClipboard(false);
  EXPECT_EQ(window->CaptureList().Count(), 1);
}

// A copy made while another is being handled (the handling lets events through) is not handled inside
// it: it is looked at once that handling is over, and captured once. A clipboard manager putting back
// the picture just captured, or taking over the grey one the program wrote, captures nothing.
TEST_F(ConsoleCaptureTest, ACopyDuringAHandlingIsCapturedAfterItOnce) {
  SetModes(10, 2);
  TConfigRecord rec = ReadSettings();
  rec.Grayscale = 1;
  WriteSettings(rec);
  QImage first(30, 20, QImage::Format_RGB32);
  first.fill(qRgb(200, 40, 40));
  QImage second(40, 10, QImage::Format_RGB32);
  second.fill(qRgb(40, 40, 200));
  QTimer::singleShot(0, [&] {
    QApplication::clipboard()->setImage(second);
    desk.ChangeClipboard(false);
  });
  QApplication::clipboard()->setImage(first);
  desk.ChangeClipboard(false);
  ASSERT_EQ(window->CaptureList().Count(), 1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(window->CaptureList().Count(), 2);
  TBitmapGraphic saved;
  saved.LoadFromFile(window->CaptureList().Entry(0).path);
  EXPECT_EQ(saved.Width(), 30);
  saved.LoadFromFile(window->CaptureList().Entry(1).path);
  EXPECT_EQ(saved.Width(), 40);

  // The manager's echoes: the grey picture the program wrote, then the copied one put back.
  const QImage grey = QApplication::clipboard()->image();
  ASSERT_EQ(grey.size(), second.size());
  EXPECT_EQ(qRed(grey.pixel(1, 1)), qBlue(grey.pixel(1, 1)));
  desk.ChangeClipboard(false);
  QApplication::clipboard()->setImage(second.convertToFormat(QImage::Format_ARGB32));
  desk.ChangeClipboard(false);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(window->CaptureList().Count(), 2);
  EXPECT_TRUE(script.Requests().empty());
}

// A copy made in the terminal while another is handled, with the user elsewhere once that handling is
// over (in the program's box), stays on the clipboard: the emptying after the first capture leaves a
// newer copy, also one from the same terminal. It is captured when a terminal is active again, and
// emptied then; a change the user makes meanwhile in another window is looked at instead.
TEST_F(ConsoleCaptureTest, ACopyDuringAHandlingWaitsForATerminalAndIsNotEmptiedBefore) {
  // The handling lets events through, as in the program.
  SetProcessMessagesHandler([] { QCoreApplication::processEvents(); });
  const auto restore = qScopeGuard([] { SetProcessMessagesHandler({}); });
  SetModes(9, 2);
  const auto captures = [&] {
    int n = 0;
    while (fs::exists(logs + "/dostext" + std::to_string(n + 1) + ".txt")) ++n;
    return n;
  };
  QTimer::singleShot(0, [&] {
    CopyText("the second copy");
    desk.SetActiveWindow(editor);
  });
  CopyText("the first copy");
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(captures(), 1);
  EXPECT_EQ(ClipboardText(), "the second copy");
  desk.SetActiveWindow(terminal);
  EXPECT_EQ(captures(), 2);
  EXPECT_EQ(ReadFileBytes(logs + "/dostext2.txt"), "the second copy\n");
  EXPECT_EQ(ClipboardText(), "");
  desk.SetActiveWindow(editor);
  desk.SetActiveWindow(terminal);
  EXPECT_EQ(captures(), 2);

  // A copy waiting for the terminal gives way to a later change made in another window.
  QTimer::singleShot(0, [&] {
    CopyText("the fourth copy");
    desk.SetActiveWindow(editor);
  });
  CopyText("the third copy");
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(captures(), 3);
  CopyText("copied in the editor");
  desk.SetActiveWindow(terminal);
  EXPECT_EQ(captures(), 3);

  EXPECT_TRUE(script.Requests().empty());
}

// Choosing "Full DOS Screen: Text As Text File" asks for the folder until one may hold the files.
TEST_F(ConsoleCaptureTest, TextFolderRefusesTheProgramAndWorkFolders) {
  fs::remove(work.WorkFile("dospath.dat"));
  std::vector<std::string> captions;
  const auto choose = [&](const std::string& folder) {
    script.AnswerModal([&captions, folder](const TModalRequest& request) {
      auto* w = static_cast<TFolderBrowseWindow*>(request.window);
      captions.push_back(w->windowTitle().toStdString());
      w->SelectPath(folder);
      w->btnOK->click();
      return w->result();
    });
  };
  fs::create_directories(WorkFolder() + "inside");
  choose(WorkFolder() + "inside");
  choose(QCoreApplication::applicationDirPath().toStdString());
  choose(logs);
  SetModes(9, 2);
  EXPECT_EQ(captions, (std::vector<std::string>{"Current Path: " + HomeFolder(), "Current Path: " + HomeFolder(),
                                                "Current Path: " + HomeFolder()}));
  int refusals = 0;
  for (const auto& r : script.Requests())
    refusals += r.text == "You cannot save to same folder as Quorel." && r.caption == "Error";
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(ReadFirstLine(work.WorkFile("dospath.dat")), logs);

  // Cancel keeps the stored folder.
  SetModes(9, 2);
  EXPECT_EQ(ReadFirstLine(work.WorkFile("dospath.dat")), logs);
}
