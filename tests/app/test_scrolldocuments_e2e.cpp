// The scrolling capture on real programs, as a user makes it: the program runs on a private X server
// with openbox, the pointer rests on a window and Print is pressed. An xterm whose program logs every
// byte it reads must read nothing, and the joined capture must hold the terminal's lines exactly as an
// xterm tall enough to show them all at once shows them: every line once, in order. A Tk text view whose
// lines repeat joins the same way. The tall reference windows need a tall screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Reads everything from its terminal, unechoed and byte by byte, into the file it is given.
constexpr const char* kInputLogger =
    "import os, sys, tty\n"
    "log = open(sys.argv[1], 'ab', buffering=0)\n"
    "tty.setraw(0)\n"
    "while True:\n"
    "    data = os.read(0, 64)\n"
    "    if not data:\n"
    "        break\n"
    "    log.write(data)\n";

// An xterm of Rows lines in the core font "fixed" showing the numbers 1 to Lines without a cursor, then
// running Then.
std::vector<std::string> NumberedXterm(const std::string& title, int rows, int lines, const std::string& then) {
  return {"xterm", "-title", title, "-geometry", "80x" + std::to_string(rows), "-fn", "fixed", "-sl", "2000", "-e",
          "sh", "-c", "seq 1 " + std::to_string(lines) + "; printf '\\033[?25l'; exec " + then};
}

// True when every row of Part equals the row Offset rows further down in Whole (which holds them).
bool RowsMatch(const TRgbImage& part, const TRgbImage& whole, int offset) {
  if (part.width != whole.width || offset < 0 || offset + part.height > whole.height) return false;
  const size_t row = size_t(part.width) * 3;
  for (int y = 0; y < part.height; ++y)
    if (!std::equal(part.At(0, y), part.At(0, y) + row, whole.At(0, offset + y))) return false;
  return true;
}

// Where Part lies in Whole, looked for among the first Slack rows; -1 when nowhere.
int PlaceIn(const TRgbImage& part, const TRgbImage& whole, int slack) {
  for (int offset = 0; offset <= slack; ++offset)
    if (RowsMatch(part, whole, offset)) return offset;
  return -1;
}

// The first and last rows of Image that hold anything but the colour of its top-left pixel.
std::pair<int, int> InkRows(const TRgbImage& image) {
  int first = -1, last = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!std::equal(image.At(x, y), image.At(x, y) + 3, image.At(0, 0))) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

class ScrollDocumentsEndToEndTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xterm", "import", "convert"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer("1000x9400x24"));
    Settings(12);
  }

  // Starts a window titled Title and waits for it; its id, "" when it does not come.
  std::string StartWindow(const std::vector<std::string>& argv, const std::string& title, pid_t* pid = nullptr) {
    const pid_t started = server_->Spawn(argv);
    if (started == 0) return "";
    if (pid) *pid = started;
    const unsigned long id = server_->WaitForWindow(title);
    return id == 0 ? "" : std::to_string(id);
  }

  // The picture a reference window shows, as import reads it; the window is closed afterwards.
  TRgbImage Reference(const std::vector<std::string>& argv, const std::string& title) {
    TRgbImage image;
    pid_t pid = 0;
    const std::string window = StartWindow(argv, title, &pid);
    if (window.empty()) return image;
    ProgramOutput({"xdotool", "sleep", "1"});  // drawn
    if (RunProgram({"import", "-window", window, File("reference.png")}) == 0)
      ReadWithProgram({"convert", File("reference.png"), "-depth", "8", "ppm:-"}, &image);
    server_->Stop(pid);
    return image;
  }

  // Rests the pointer on Window, presses Print and reads the capture (empty when none comes).
  TRgbImage Capture(const std::string& window) {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    ProgramOutput({"xdotool", "mousemove", "--window", window, "150", "120"});
    ProgramOutput({"xdotool", "key", "Print"});
    TRgbImage image;
    if (WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 240000))
      ReadWithProgram({"convert", Work("pic1.png"), "-depth", "8", "ppm:-"}, &image);
    return image;
  }

  // What a capture of a terminal gives: the picture of an xterm tall enough to show all the lines of
  // the reference at once, the capture, where the capture lies in that picture (-1: nowhere), and the
  // file where the terminal's program logged every byte it read.
  struct TTerminalCapture {
    TRgbImage reference;
    TRgbImage joined;
    int at = -1;
    std::string log;
  };

  // An xterm of 24 lines showing the numbers 1 to Lines over a program that logs what it reads,
  // captured while the pointer rests on it, and the reference of the numbers 1 to ReferenceLines.
  TTerminalCapture CaptureTerminal(int lines, int referenceLines) {
    TTerminalCapture result;
    result.reference =
        Reference(NumberedXterm("reference", referenceLines + 2, referenceLines, "sleep 600"), "reference");
    result.log = File("typed.log");
    WriteFileBytes(File("logger.py"), kInputLogger);
    terminal_ = StartWindow(NumberedXterm("terminal", 24, lines, "python3 " + File("logger.py") + " " + result.log),
                            "terminal");
    if (result.reference.height == 0 || terminal_.empty() || !WaitUntil([&] { return fs::exists(result.log); }))
      return result;
    result.joined = Capture(terminal_);
    result.at = PlaceIn(result.joined, result.reference, 40);
    return result;
  }

  std::string terminal_;
};

}  // namespace

// 400 numbered lines: scrolled by the wheel, the terminal's program reads not one byte, and the capture
// is the 400 lines as a 402-line xterm shows them, each once and in order.
TEST_F(ScrollDocumentsEndToEndTest, TerminalIsScrolledWithoutTypingAndJoinedLineByLine) {
  StartProgram();
  const TTerminalCapture c = CaptureTerminal(400, 400);
  ASSERT_GT(c.joined.height, 0);
  EXPECT_EQ(ReadFileBytes(c.log), "");
  ASSERT_GE(c.at, 0) << "the capture is not the terminal's lines";
  const auto [firstInk, lastInk] = InkRows(c.reference);
  EXPECT_LE(c.at, firstInk);                       // line 1 is in it
  EXPECT_GT(c.at + c.joined.height, lastInk);      // and so is line 400

  // The logger does read what is typed.
  ProgramOutput({"xdotool", "windowactivate", "--sync", terminal_, "type", "x"});
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(c.log) == "x"; }));
}

// 1000 numbered lines go past the pixel budget: the capture ends there, nothing typed, with the lines
// from the first up to there, each once and in order.
TEST_F(ScrollDocumentsEndToEndTest, LongTerminalEndsAtTheBudgetWithTheLinesUpToThere) {
  StartProgram();
  const TTerminalCapture c = CaptureTerminal(1000, 700);
  ASSERT_GT(c.joined.height, 0);
  EXPECT_EQ(ReadFileBytes(c.log), "");
  // Each page of some 300 rows counts as 300 x 800 pixels until 7,000,000: 8,750 rows of pages, less
  // the rows each page repeats of the one before.
  EXPECT_GT(c.joined.height, 6000);
  EXPECT_LT(c.joined.height, 8750);
  ASSERT_GE(c.at, 0) << "the capture is not the terminal's first lines";
  EXPECT_LE(c.at, InkRows(c.reference).first);
}

// A text view whose lines repeat (a heading, rules, one line said three times, two lines taking turns)
// joins into the text as a view tall enough for all of it shows it.
TEST_F(ScrollDocumentsEndToEndTest, TextViewWithRepeatedLinesJoinsWithoutALineTwice) {
  if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  std::string text;
  int lines = 0;
  for (int section = 1; section <= 8; ++section) {
    text += "Section " + std::to_string(section) + "\n========================\n\n";
    for (int i = 0; i < 3; ++i) text += "  the same words on every line\n";
    text += "\n- - - - - - - - - - - -\n";
    for (int i = 0; i < 3; ++i) text += "  tick\n  tock\n";
    text += "\n";
    lines += 15;
  }
  WriteFileBytes(File("text.txt"), text);
  const std::string fixture = std::string(QUOREL_SOURCE_DIR) + "/tests/app/textfixture.py";
  StartProgram();
  const TRgbImage reference =
      Reference({"python3", fixture, "reference", File("text.txt"), std::to_string(lines)}, "reference");
  ASSERT_GT(reference.height, lines * 12);
  const std::string view = StartWindow({"python3", fixture, "view", File("text.txt"), "20"}, "view");
  ASSERT_FALSE(view.empty());

  const TRgbImage joined = Capture(view);
  ASSERT_GT(joined.height, 0);
  const int at = PlaceIn(joined, reference, 40);
  ASSERT_GE(at, 0) << "the capture is not the text";
  const auto [firstInk, lastInk] = InkRows(reference);
  EXPECT_LE(at, firstInk);
  EXPECT_GT(at + joined.height, lastInk);
}
