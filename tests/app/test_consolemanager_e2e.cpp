// The console modes on a real X server against the clipboard as a desktop has it: Debian's clipboard
// manager parcellite running with "restore the clipboard when it is emptied" on (it puts its last entry
// back a moment after the program empties the clipboard, two-line texts with CR LF where the copy had
// LF, or an older entry it saw before the copy), a copy made in the terminal while a capture's print
// error box is open, and a burst of copies at once. Each copy gives exactly one capture, and the
// clipboard ends as the mode says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// The program on its own X server, with an xterm as the console, the text folder of mode 9 and the
// tools that copy.
class TConsoleDesktopTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xterm", "convert", "parcellite"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer());
    fs::create_directories(File("logs"));
    WriteLine(Work("dospath.dat"), File("logs"));
  }

  // Starts the program in Mode with PrintMode, and an xterm titled "console" that shows Lines and copies
  // what is selected in it to the clipboard, as a user sets it up for the console modes.
  void StartWith(int mode, int printMode, const std::string& lines = "") {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    rec.PrintMode = printMode;
    rec.CaptureFormat = 4;
    WriteSettings(rec);
    main_ = StartProgramToMainWindow(*server_);
    ASSERT_FALSE(main_.empty());
    ASSERT_NE(server_->Spawn({"xterm", "-xrm", "XTerm*selectToClipboard: true", "-title", "console", "-e", "sh", "-c",
                              "printf '" + lines + "'; exec sleep 600"}),
              0);
    terminal_ = std::to_string(server_->WaitForWindow("console"));
    ASSERT_NE(terminal_, "0");
  }

  // Parcellite under the test's own home, keeping the clipboard's history and putting its last entry
  // back when the clipboard is emptied.
  void StartParcellite() {
    const std::string config = File("home/.config");
    fs::create_directories(config + "/parcellite");
    std::ofstream(config + "/parcellite/parcelliterc")
        << "[rc]\nuse_copy=true\nuse_primary=false\nsynchronize=false\nrestore_empty=true\nhistory_limit=25\n";
    ASSERT_NE(server_->Spawn({"env", "HOME=" + File("home"), "XDG_CONFIG_HOME=" + config, "parcellite", "-n"}), 0);
    // It is at work once it puts back a copy whose owner went away (the clipboard emptied).
    std::ofstream(File("ready.txt")) << "parcellite is ready";
    const pid_t copy = server_->Spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", File("ready.txt")});
    ASSERT_NE(copy, 0);
    ASSERT_TRUE(WaitUntil([&] { return Clipboard() == "parcellite is ready"; }, 10000));
    WaitUntil([] { return false; }, 1500);  // parcellite has seen it
    server_->Stop(copy);
    ASSERT_TRUE(WaitUntil([&] { return Clipboard() == "parcellite is ready"; }, 10000)) << "parcellite did not start";
  }

  void Activate(const std::string& window) {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  }

  // Copies Text as another program does, with xclip.
  void Copy(const std::string& text) {
    ASSERT_EQ(RunProgram({"sh", "-c", "printf '%s' \"$0\" | xclip -selection clipboard -i", text}), 0);
  }
  // The clipboard's text as another program reads it; "" when it holds none.
  static std::string Clipboard() { return ProgramOutput({"sh", "-c", "xclip -o -selection clipboard 2>/dev/null"}); }
  // The clipboard's formats; none when it is empty.
  static std::string Formats() {
    return ProgramOutput({"sh", "-c", "xclip -o -selection clipboard -t TARGETS 2>/dev/null"});
  }

  // The captures made: text files (mode 9) or pictures.
  int Captures(int mode) const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(mode == 9 ? File("logs") : Work("")))
      n += entry.path().filename().string().rfind(mode == 9 ? "dostext" : "pic", 0) == 0;
    return n;
  }

  // Waits for the first capture, then long enough for the manager's answers and the echo window.
  int CapturesAfterCopy(int mode) {
    EXPECT_TRUE(WaitUntil([&] { return Captures(mode) > 0; }, 15000)) << "nothing was captured";
    WaitUntil([] { return false; }, 4000);
    return Captures(mode);
  }

  std::string main_;
  std::string terminal_;
};

struct ManagerCase {
  int mode;
  const char* copy;
  bool olderEntry;  // another text was copied outside the terminal before
};

void PrintTo(const ManagerCase& c, std::ostream* os) {
  *os << "mode " << c.mode << (c.olderEntry ? " after an older entry" : "") << ": " << c.copy;
}

class ConsoleManagerTest : public TConsoleDesktopTest, public ::testing::WithParamInterface<ManagerCase> {};

}  // namespace

// One copy in the terminal, parcellite putting an entry back after the program's emptying (or taking
// the written picture's place): exactly one capture, of the copy. Mode 10 takes a picture copied while
// the terminal is in front and puts its negative on the clipboard.
TEST_P(ConsoleManagerTest, OneCopyGivesOneCapture) {
  const ManagerCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartParcellite());
  ASSERT_NO_FATAL_FAILURE(StartWith(c.mode, 2));
  if (c.mode == 10) {
    TConfigRecord rec = ReadSettings();
    rec.Negative = 1;
    WriteSettings(rec);
  }
  if (c.olderEntry) {
    Activate(main_);
    Copy("an older entry, copied in another program");
    WaitUntil([] { return false; }, 1500);  // parcellite keeps it
  }
  Activate(terminal_);
  if (c.mode == 10) {
    const std::string picture = File("copy.png");
    ASSERT_EQ(RunProgram({"convert", "-size", "90x40", "gradient:#40a060-#3040a0", picture}), 0);
    ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture}), 0);
  } else {
    Copy(c.copy);
  }
  EXPECT_EQ(CapturesAfterCopy(c.mode), 1);
  if (c.mode == 9) {
    EXPECT_EQ(ReadFileBytes(File("logs/dostext1.txt")), std::string(c.copy) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parcellite, ConsoleManagerTest,
    ::testing::Values(ManagerCase{8, "one line", false}, ManagerCase{8, "first line\nsecond line\n", false},
                      ManagerCase{8, "the newer copy", true}, ManagerCase{9, "one line", false},
                      ManagerCase{9, "first line\nsecond line\nthird line", false},
                      ManagerCase{9, "the newer copy", true}, ManagerCase{10, "a picture", false},
                      ManagerCase{10, "a picture", true}),
    [](const ::testing::TestParamInfo<ManagerCase>& info) {
      const std::string copy = info.param.copy;
      return "Mode" + std::to_string(info.param.mode) + "_" + std::to_string(info.index) +
             (copy.find('\n') != std::string::npos ? "_SeveralLines" : "") +
             (info.param.olderEntry ? "_AfterAnOlderEntry" : "");
    });

// Mode 8 printing with no print system: the first copy's print says so in an "Error" box; a second
// copy, selected in the terminal while the box is open, is captured once the box is answered and the
// terminal is in front again, and only then is it emptied from the clipboard.
TEST_F(TConsoleDesktopTest, ACopyMadeWhileAnErrorBoxIsOpenIsCapturedAfterIt) {
  fs::create_directories(File("home"));
  TScopedEnv noCups("CUPS_SERVER", File("no-print-system.sock").c_str());
  ASSERT_NO_FATAL_FAILURE(StartWith(8, 0, "the second copy\\n"));
  Activate(terminal_);
  Copy("the first copy");
  const std::string box = FindWindow("^Error$", "", 20000);
  ASSERT_FALSE(box.empty()) << "no print error box";

  // The terminal's first line, selected with three clicks, is its copy.
  Activate(terminal_);
  ProgramOutput({"xdotool", "mousemove", "--window", terminal_, "30", "8", "click", "--repeat", "3", "--delay", "100",
                 "1"});
  ASSERT_TRUE(WaitUntil([] { return Clipboard() == "the second copy"; }, 5000)) << "the terminal did not copy";
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(Captures(8), 0) << "captured during the box";

  // The user clicks the program's window, answers the box there, and goes back to the terminal later.
  ProgramOutput({"xdotool", "windowactivate", main_});  // the window manager may hand it to the box
  WaitUntil([] { return false; }, 500);
  Activate(box);
  ProgramOutput({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitUntil([&] { return Captures(8) == 1; }, 10000));
  WaitUntil([] { return false; }, 1000);
  EXPECT_TRUE(VisibleWindows("Error").empty()) << "captured before the terminal was in front again";
  Activate(terminal_);
  // The copy is captured; its print fails too and its box says so. Once that is answered the capture is
  // listed and the clipboard empty.
  const std::string second = FindWindow("^Error$", "", 20000);
  ASSERT_FALSE(second.empty()) << "the copy made during the box was not captured";
  Activate(second);
  ProgramOutput({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return Captures(8) == 2; }, 10000));
  EXPECT_TRUE(WaitUntil([] { return Formats().empty(); }, 10000)) << "the capture was not emptied: " << Formats();
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(Captures(8), 2);
}

// Bursts of copies at once in mode 8 (xclips started together, so that some copy while the program
// handles an earlier one): the program's picture and its emptying take although the copies came in
// faster than the program saw them; the clipboard ends empty after each burst.
TEST_F(TConsoleDesktopTest, BurstsOfCopiesAtOnceLeaveTheClipboardEmpty) {
  ASSERT_NO_FATAL_FAILURE(StartWith(8, 2));
  Activate(terminal_);
  for (int burst = 0; burst < 3; ++burst) {
    const int before = Captures(8);
    ASSERT_EQ(RunProgram({"sh", "-c",
                          "for n in 1 2 3 4 5; do printf \"burst $0 copy $n\" | xclip -selection clipboard -i & done; "
                          "wait",
                          std::to_string(burst)}),
              0);
    EXPECT_TRUE(WaitUntil([&] { return Captures(8) > before; }, 15000)) << "burst " << burst << " gave nothing";
    WaitUntil([] { return false; }, 2500);
    EXPECT_LE(Captures(8), 5 * (burst + 1));
    EXPECT_EQ(Formats(), "") << "after burst " << burst << " the clipboard holds: " << Clipboard();
  }
}
