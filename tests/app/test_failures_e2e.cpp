// Failures as a user meets them on the real program, on a private X server with openbox: a capture that
// cannot be saved, a terminal copy too large for a picture, a print that cannot be made and a help page
// the desktop cannot open are each said in an "Error" box, and the program goes on with every capture
// kept. The texts of the boxes are checked by the tests of each part; here the program must live on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/cupsd.h"
#include "support/fulldisk.h"
#include "support/pdfpeers.h"
#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class FailuresEndToEndTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xterm", "convert"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer());
  }

  // Starts the program through Launch (see StartProgramToMainWindow) and keeps its process id.
  void Start(const std::vector<std::string>& launch = {}) {
    window_ = StartProgramToMainWindow(*server_, launch, &pid_);
    ASSERT_FALSE(window_.empty());
  }
  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  // Waits for a box titled "Error" and presses Return in it, as a user reads and closes it.
  bool CloseErrorBox(int timeoutMs = 20000) {
    if (!WaitUntil([] { return !VisibleWindows("Error").empty(); }, timeoutMs)) return false;
    const std::string box = VisibleWindows("Error").front();
    ProgramOutput({"xdotool", "windowactivate", "--sync", box});
    ProgramOutput({"xdotool", "key", "Return"});
    return WaitUntil([] { return VisibleWindows("Error").empty(); });
  }

  // A terminal window (started once), made the active one, as where the user copies.
  void ActivateTerminal() {
    if (terminal_.empty()) {
      ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
      const unsigned long id = server_->WaitForWindow("console");
      ASSERT_NE(id, 0u);
      terminal_ = std::to_string(id);
    }
    ProgramOutput({"xdotool", "windowactivate", "--sync", terminal_});
  }

  // The captures an earlier run left in the work folder.
  void EarlierCaptures() {
    for (const char* name : {"pic1.png", "pic2.png"})
      ASSERT_EQ(RunProgram({"convert", "-size", "40x30", "xc:red", Work(name)}), 0);
  }

  std::string window_;
  std::string terminal_;
  pid_t pid_ = 0;
};

}  // namespace

// "Full DOS Screen: Graphics Only", started with a file-size limit that no capture fits (SIGXFSZ
// ignored, so writes fail instead of ending the program): the failed save is said, the program runs on,
// and neither the new capture nor the earlier ones are lost to a clean-up.
TEST_F(FailuresEndToEndTest, AConsoleCaptureThatCannotBeSavedLosesNothing) {
  Settings(10);
  EarlierCaptures();
  Start({"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\""});
  ActivateTerminal();
  ASSERT_EQ(RunProgram({"convert", "-size", "200x150", "plasma:", File("copied.png")}), 0);
  ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", File("copied.png")}), 0);
  EXPECT_TRUE(CloseErrorBox());
  EXPECT_TRUE(Running());
  EXPECT_TRUE(fs::exists(Work("pic1.png")));
  EXPECT_TRUE(fs::exists(Work("pic2.png")));
  EXPECT_FALSE(fs::exists(Work("pic3.png")));
  // Another copy fails the same way; the program still runs and the main window is there. (Another
  // picture: the same one again right after its capture is taken for a clipboard manager's echo.)
  ActivateTerminal();
  ASSERT_EQ(RunProgram({"convert", "-size", "200x150", "gradient:red-blue", File("copied2.png")}), 0);
  ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", File("copied2.png")}), 0);
  EXPECT_TRUE(CloseErrorBox());
  EXPECT_TRUE(Running());
  EXPECT_FALSE(VisibleWindows("Quorel").empty());
  EXPECT_TRUE(fs::exists(Work("pic1.png")));
}

// "Full DOS Screen: Text As Graphic" with a line of ten million characters copied in a terminal: the
// text is refused with a message, and the program runs on with its captures.
TEST_F(FailuresEndToEndTest, AHugeTerminalCopyIsRefusedAndTheProgramGoesOn) {
  Settings(8);
  EarlierCaptures();
  Start();
  ActivateTerminal();
  std::ofstream(File("line.txt"), std::ios::binary) << std::string(10'000'000, 'x') << "\n";
  ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-i", File("line.txt")}), 0);
  EXPECT_TRUE(CloseErrorBox(60000));
  EXPECT_TRUE(Running());
  EXPECT_TRUE(fs::exists(Work("pic1.png")));
  EXPECT_TRUE(fs::exists(Work("pic2.png")));
  EXPECT_FALSE(fs::exists(Work("pic3.png")));
  // A copy of a usual size is captured as before.
  ActivateTerminal();
  ASSERT_EQ(RunProgram({"sh", "-c", "printf 'C:\\\\> dir' | xclip -selection clipboard"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(Work("pic3.png")); }, 20000));
  EXPECT_TRUE(Running());
}

// With no printer installed, a print is said to need "Print to File (PDF)"; that choice in the print
// dialog then prints a whole document. A PDF file on a full disk is said and leaves no file, and the
// next print into a file with room is whole again.
TEST_F(FailuresEndToEndTest, AFailedPrintIsSaidAndTheNextPrintIntoAPdfFileIsWhole) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  // No printer: a print system of the test's own without a queue, or, without CUPS, no print system.
  const std::string noService = File("no-print-service");
  TScopedEnv server("CUPS_SERVER", noService.c_str());
  std::unique_ptr<TCupsd> cupsd;
  if (TCupsd::Available()) {
    cupsd = std::make_unique<TCupsd>();
    ASSERT_TRUE(cupsd->Running());
  }
  TConfigRecord rec = ReadSettings();
  rec.CaptureMode = 0;
  rec.PrintMode = 0;  // print and capture
  rec.CaptureFormat = 4;
  WriteSettings(rec);
  Start();
  ProgramOutput({"xdotool", "key", "Print"});
  EXPECT_TRUE(CloseErrorBox());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 20000));  // the capture is saved all the same
  ASSERT_TRUE(ClickBannerScreenAway());  // the banner screen that follows a print
  EXPECT_TRUE(Running());

  // Print > Image(s), the dialog's output file set to Pdf, printed.
  const auto printInto = [&](const std::string& pdf) {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window_});
    ProgramOutput({"xdotool", "key", "--clearmodifiers", "alt+p"});
    ProgramOutput({"xdotool", "sleep", "0.5", "key", "Return"});
    if (!WaitUntil([] { return !VisibleWindows("Print").empty(); }, 10000)) return false;
    ProgramOutput({"xdotool", "windowactivate", "--sync", VisibleWindows("Print").front()});
    ProgramOutput({"xdotool", "key", "--clearmodifiers", "alt+f", "ctrl+a"});
    ProgramOutput({"xdotool", "type", "--delay", "10", pdf});
    ProgramOutput({"xdotool", "key", "Return"});
    return WaitUntil([] { return VisibleWindows("Print").empty(); }, 10000);
  };
  const std::string pdf = File("printed.pdf");
  ASSERT_TRUE(printInto(pdf));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pdf); }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return ReadPdfInfo(pdf).pages == 1; }));

  TSmallDisk disk(File("small"), 16 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk";
  std::ofstream(disk.Folder() + "/filler", std::ios::binary) << std::string(15 * 1024, 'x');
  ASSERT_TRUE(printInto(disk.Folder() + "/full.pdf"));
  EXPECT_TRUE(CloseErrorBox());
  EXPECT_FALSE(fs::exists(disk.Folder() + "/full.pdf"));
  fs::remove(pdf);
  ASSERT_TRUE(printInto(pdf));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pdf); }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return ReadPdfInfo(pdf).pages == 1; }));
  EXPECT_TRUE(Running());
}

// Help with no browser: the desktop's opener (an xdg-open that ends with status 3) fails after the
// program handed it the page, and the program says it could not open the help page.
TEST_F(FailuresEndToEndTest, HelpSaysWhenTheDesktopCannotOpenThePage) {
  const std::string bin = File("bin");
  fs::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  Start();
  ProgramOutput({"xdotool", "windowactivate", "--sync", window_});
  ProgramOutput({"xdotool", "key", "--clearmodifiers", "alt+h"});
  ProgramOutput({"xdotool", "sleep", "0.5", "key", "Return"});  // "&Contents"
  EXPECT_TRUE(CloseErrorBox());
  EXPECT_TRUE(Running());
}
