// The scrolling capture on real programs, as a user makes it: the program runs on a private X server
// with openbox, the pointer rests on a window and Print is pressed. An xterm whose program logs every
// byte it reads must read nothing, and the joined capture must hold the terminal's lines exactly as an
// xterm tall enough to show them all at once shows them: every row of the capture is that picture's
// row, so every line is there once, in order. Tk text views join the same way. Documents end anywhere
// within the last step, and lines repeat by periods that the pixels of a page cannot tell apart. A
// window that does not scroll (a short document, a program in the terminal's alternate screen) is
// captured as it is and a "Warning" box says so. The tall reference windows need a tall screen.
// Views of coded lines (a GTK text view, a Tk view between a tool bar and a status line that follows
// the scrolling, terminals whose text repeats from its top) are read back line by line through the
// colour code at the start of each line: the capture holds every line once, in order, or a box says
// why it stopped, and then it holds the lines from the top up to there, at least a window's worth.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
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

// An xterm of Rows lines in the core font "fixed" showing the file Text without a cursor, then running
// Then.
std::vector<std::string> TextXterm(const std::string& title, int rows, const std::string& text, const std::string& then) {
  return {"xterm", "-title", title, "-geometry", "80x" + std::to_string(rows), "-fn", "fixed", "-sl", "2000", "-e",
          "sh", "-c", "cat '" + text + "'; printf '\\033[?25l'; exec " + then};
}

// The numbers 1 to Count, one a line.
std::vector<std::string> Numbers(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(std::to_string(i));
  return lines;
}

// Count lines that repeat the Period lines of Pattern, but for a numbered marker line every
// MarkerEvery lines from the first.
std::vector<std::string> PeriodicLines(int count, const std::vector<std::string>& pattern, int markerEvery) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back(i % markerEvery == 0 ? "marker " + std::to_string(i + 1) : pattern[size_t(i) % pattern.size()]);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// True when every row of Part equals the row Offset rows further down in Whole (which holds them).
bool RowsMatch(const TRgbImage& part, const TRgbImage& whole, int offset) {
  if (part.width != whole.width || offset < 0 || offset + part.height > whole.height) return false;
  const size_t row = size_t(part.width) * 3;
  for (int y = 0; y < part.height; ++y)
    if (!std::equal(part.At(0, y), part.At(0, y) + row, whole.At(0, offset + y))) return false;
  return true;
}

// The rows an xterm in the font "fixed" moves a wheel notch: five lines of 13.
constexpr int kXtermNotchRows = 65;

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

// The capture Joined, placed At rows down the Reference that shows the whole document, holds every line
// of it: each of its rows is the reference's row there, from before the first ink to past the last.
void ExpectEveryLine(const TRgbImage& joined, const TRgbImage& reference, int at) {
  ASSERT_GT(joined.height, 0) << "no capture";
  ASSERT_GE(at, 0) << "the capture is not the document's lines in order";
  const auto [firstInk, lastInk] = InkRows(reference);
  EXPECT_LE(at, firstInk) << "the first line is missing";
  EXPECT_GT(at + joined.height, lastInk) << "the last line is missing";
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

  // Rests the pointer on Window, presses Print and reads the program's next capture (empty when none
  // comes). A "Warning" box that comes first (its words are the app test's) is closed, and Warned set.
  TRgbImage Capture(const std::string& window, bool* warned = nullptr) {
    const std::string picture = Work("pic" + std::to_string(++captures_) + ".png");
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    ProgramOutput({"xdotool", "mousemove", "--window", window, "150", "120"});
    ProgramOutput({"xdotool", "key", "Print"});
    std::string box;
    WaitUntil([&] { return fs::exists(picture) || !(box = FindWindow("^Warning$", "", 100)).empty(); }, 240000);
    if (!box.empty()) ProgramOutput({"xdotool", "windowactivate", "--sync", box, "key", "Return"});
    if (warned) *warned = !box.empty();
    TRgbImage image;
    if (WaitUntil([&] { return fs::exists(picture); }, 240000))
      ReadWithProgram({"convert", picture, "-depth", "8", "ppm:-"}, &image);
    return image;
  }

  // A Tk text view of Lines (ViewLines high; Font, when given, is the core font of a view 80 columns
  // wide) captured, and the same text in a view tall enough for all of it, where the capture is placed.
  struct TTextCapture {
    TRgbImage reference;
    TRgbImage joined;
    int at = -1;
    bool warned = false;  // a "Warning" box came
  };
  TTextCapture CaptureText(const std::vector<std::string>& lines, int viewLines = 20, const std::string& font = "") {
    TTextCapture result;
    WriteFileBytes(File("text.txt"), Joined(lines));
    const std::string fixture = std::string(QUOREL_SOURCE_DIR) + "/tests/app/textfixture.py";
    const int count = static_cast<int>(lines.size());
    const auto argv = [&](const std::string& title, int shown) {
      std::vector<std::string> args{"python3", fixture, title, File("text.txt"), std::to_string(shown)};
      if (!font.empty()) args.insert(args.end(), {font, "80"});
      return args;
    };
    result.reference = Reference(argv("reference", count), "reference");
    pid_t pid = 0;
    const std::string view = StartWindow(argv("view", viewLines), "view", &pid);
    if (result.reference.height == 0 || view.empty()) return result;
    result.joined = Capture(view, &result.warned);
    result.at = PlaceIn(result.joined, result.reference, 40);
    server_->Stop(pid);
    return result;
  }

  int captures_ = 0;

  // What a capture of a terminal gives: the picture of an xterm tall enough to show all the lines of
  // the reference at once, the capture, where the capture lies in that picture (-1: nowhere), and the
  // file where the terminal's program logged every byte it read.
  struct TTerminalCapture {
    TRgbImage reference;
    TRgbImage joined;
    int at = -1;
    std::string log;
    bool warned = false;  // a "Warning" box came
  };

  // An xterm of 24 lines showing Lines over a program that logs what it reads, captured while the
  // pointer rests on it, and the reference of the first ReferenceLines of them (all when 0). The
  // terminal of the capture before is closed first.
  TTerminalCapture CaptureTerminal(const std::vector<std::string>& lines, int referenceLines = 0) {
    TTerminalCapture result;
    if (terminalPid_ != 0) server_->Stop(terminalPid_);
    terminalPid_ = 0;
    const std::vector<std::string> shown(
        lines.begin(), referenceLines > 0 ? lines.begin() + referenceLines : lines.end());
    WriteFileBytes(File("reference.txt"), Joined(shown));
    WriteFileBytes(File("lines.txt"), Joined(lines));
    result.reference =
        Reference(TextXterm("reference", int(shown.size()) + 2, File("reference.txt"), "sleep 600"), "reference");
    result.log = File("typed" + std::to_string(captures_ + 1) + ".log");
    WriteFileBytes(File("logger.py"), kInputLogger);
    terminal_ = StartWindow(TextXterm("terminal", 24, File("lines.txt"), "python3 " + File("logger.py") + " " + result.log),
                            "terminal", &terminalPid_);
    if (result.reference.height == 0 || terminal_.empty() || !WaitUntil([&] { return fs::exists(result.log); }))
      return result;
    result.joined = Capture(terminal_, &result.warned);
    result.at = PlaceIn(result.joined, result.reference, 40);
    return result;
  }

  std::string terminal_;
  pid_t terminalPid_ = 0;
};

}  // namespace

// 400 numbered lines: scrolled by the wheel, the terminal's program reads not one byte, and the capture
// is the 400 lines as a 402-line xterm shows them, each once and in order.
TEST_F(ScrollDocumentsEndToEndTest, TerminalIsScrolledWithoutTypingAndJoinedLineByLine) {
  StartProgram();
  const TTerminalCapture c = CaptureTerminal(Numbers(400));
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
  const TTerminalCapture c = CaptureTerminal(Numbers(1000), 700);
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
  std::vector<std::string> lines;
  for (int section = 1; section <= 8; ++section) {
    lines.push_back("Section " + std::to_string(section));
    lines.insert(lines.end(), {"========================", ""});
    lines.insert(lines.end(), 3, "  the same words on every line");
    for (const char* line : {"", "- - - - - - - - - - - -"}) lines.push_back(line);
    for (int i = 0; i < 3; ++i) lines.insert(lines.end(), {"  tick", "  tock"});
    lines.push_back("");
  }
  StartProgram();
  const TTextCapture c = CaptureText(lines);
  ASSERT_GT(c.reference.height, int(lines.size()) * 12);
  ExpectEveryLine(c.joined, c.reference, c.at);
}

// Each case is one document, so that a case stays short on a loaded machine.
class ScrollDocumentLengthTest : public ScrollDocumentsEndToEndTest, public ::testing::WithParamInterface<int> {};
using TextViewEndTest = ScrollDocumentLengthTest;
using TerminalEndTest = ScrollDocumentLengthTest;

// Numbered lines in a Tk text view of 80 x 20 characters in the font "fixed" (50 pixels a notch,
// steps of several notches) whose ends fall at one point after another of the last step: every line
// once, the last ones too.
TEST_P(TextViewEndTest, JoinsEveryLineWhereverTheDocumentEnds) {
  if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  StartProgram();
  const TTextCapture c = CaptureText(Numbers(GetParam()), 20, "fixed");
  EXPECT_FALSE(c.warned);
  ExpectEveryLine(c.joined, c.reference, c.at);
}
INSTANTIATE_TEST_SUITE_P(ScrollDocumentsEndToEndTest, TextViewEndTest, ::testing::Range(296, 302));

// A text shorter than the view does not scroll: the view as it is, and the box says so.
TEST_F(ScrollDocumentsEndToEndTest, TextViewShorterThanItsViewIsCapturedAsItIsAndSaysSo) {
  if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  StartProgram();
  const TTextCapture c = CaptureText(Numbers(12), 20, "fixed");
  EXPECT_TRUE(c.warned);
  EXPECT_TRUE(RowsMatch(c.reference, c.joined, 0)) << "the capture is not the view";
}

// Numbered lines in an xterm (a few lines a notch) ending at points over the whole last step: every line
// once, and the program reads nothing.
TEST_P(TerminalEndTest, JoinsEveryLineWhereverTheDocumentEnds) {
  StartProgram();
  const TTerminalCapture c = CaptureTerminal(Numbers(GetParam()));
  EXPECT_EQ(ReadFileBytes(c.log), "");
  ExpectEveryLine(c.joined, c.reference, c.at);
}
INSTANTIATE_TEST_SUITE_P(ScrollDocumentsEndToEndTest, TerminalEndTest, ::testing::Range(100, 122, 3));

// A terminal whose lines all fit has nothing to scroll: the terminal as it is, the box says so, and the
// program reads nothing.
TEST_F(ScrollDocumentsEndToEndTest, TerminalWhoseLinesAllFitIsCapturedAsItIsAndSaysSo) {
  StartProgram();
  const TTerminalCapture c = CaptureTerminal(Numbers(10));
  EXPECT_EQ(ReadFileBytes(c.log), "");
  EXPECT_TRUE(c.warned);
  EXPECT_TRUE(RowsMatch(c.reference, c.joined, 0)) << "the capture is not the terminal";
}

// Lines repeating with periods longer than a notch's move, with marker lines so far apart that some
// pages hold none; four lines divide a whole step, so a step over them leaves such a page as it was:
// every line once, in order, in a terminal and in a text view (a period longer than the view). Each
// document is a case of its own.
namespace {

std::vector<std::string> ThirtyLinePeriod() {
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back("  line " + std::string(size_t(i % 7 + 1), '=') + std::to_string(i % 4));
  return lines;
}

struct TPeriodicDocument {
  const char* name;
  bool textView;  // a Tk text view, else an xterm
  int count;
  std::vector<std::string> period;
  int markerEvery;
};

std::ostream& operator<<(std::ostream& out, const TPeriodicDocument& d) { return out << d.name; }

}  // namespace

class PeriodicDocumentTest : public ScrollDocumentsEndToEndTest,
                             public ::testing::WithParamInterface<TPeriodicDocument> {};

TEST_P(PeriodicDocumentTest, LinesRepeatingByPeriodsJoinEveryLineOnce) {
  const TPeriodicDocument& d = GetParam();
  if (d.textView && RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  StartProgram();
  const std::vector<std::string> lines = PeriodicLines(d.count, d.period, d.markerEvery);
  if (d.textView) {
    const TTextCapture c = CaptureText(lines);
    ExpectEveryLine(c.joined, c.reference, c.at);
  } else {
    const TTerminalCapture c = CaptureTerminal(lines);
    EXPECT_EQ(ReadFileBytes(c.log), "");
    ExpectEveryLine(c.joined, c.reference, c.at);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScrollDocumentsEndToEndTest, PeriodicDocumentTest,
    ::testing::Values(
        TPeriodicDocument{"TerminalPeriodOfThree", false, 395, {"  alpha", "  beta beta", "  gamma gamma gamma"}, 50},
        TPeriodicDocument{"TerminalPeriodOfFour", false, 397, {"  one", "  two", "  three", "  four"}, 50},
        TPeriodicDocument{"TerminalPeriodOfThirty", false, 301, ThirtyLinePeriod(), 70},
        TPeriodicDocument{"TextViewOf180", true, 180, ThirtyLinePeriod(), 70},
        TPeriodicDocument{"TextViewOf187", true, 187, ThirtyLinePeriod(), 70}),
    [](const ::testing::TestParamInfo<TPeriodicDocument>& info) { return std::string(info.param.name); });

// Two lines taking turns, one of them blank, under a heading of ten numbered lines (which shows what a
// notch moves): a period shorter than a notch's move, so that a notch that met the end may have moved
// by any of several lines for all the pixels tell, and a last notch that moves by whole periods looks
// like none. No row twice, the lines in order, less than two notches' worth of rows missing at the end,
// and where any are missing a box says so.
TEST_F(ScrollDocumentsEndToEndTest, LinesRepeatingWithinANotchJoinWithoutARowTwice) {
  StartProgram();
  std::vector<std::string> lines = Numbers(10);
  const std::vector<std::string> ticks = PeriodicLines(193, {"  tick", ""}, 1000);
  lines.insert(lines.end(), ticks.begin() + 1, ticks.end());
  const TTerminalCapture c = CaptureTerminal(lines);
  EXPECT_EQ(ReadFileBytes(c.log), "");
  ASSERT_GT(c.joined.height, 0);
  ASSERT_GE(c.at, 0) << "the capture is not the terminal's lines in order";
  const auto [firstInk, lastInk] = InkRows(c.reference);
  EXPECT_LE(c.at, firstInk);
  EXPECT_GT(c.at + c.joined.height + 2 * kXtermNotchRows, lastInk);
  if (c.at + c.joined.height <= lastInk) {
    EXPECT_TRUE(c.warned) << "rows missing at the end, and nothing said";
  }
}

// A program in the terminal's alternate screen that logs every byte it reads. With xterm's settings as
// they are, the wheel does nothing there: nothing is read, and the capture is the page with the box.
// With alternateScroll on, xterm itself turns each notch into a cursor key: those are all it reads.
TEST_F(ScrollDocumentsEndToEndTest, ProgramInTheAlternateScreenReadsNoKeyOfTheCapture) {
  StartProgram();
  WriteFileBytes(File("logger.py"), kInputLogger);
  WriteFileBytes(File("lines.txt"), Joined(Numbers(60)));
  for (const bool alternateScroll : {false, true}) {
    SCOPED_TRACE(alternateScroll ? "alternateScroll on" : "alternateScroll off");
    const std::string log = File(alternateScroll ? "on.log" : "off.log");
    const std::string title = alternateScroll ? "on" : "off";
    pid_t pid = 0;
    const std::string terminal = StartWindow(
        {"xterm", "-title", title, "-geometry", "80x24", "-fn", "fixed", "-xrm",
         std::string("XTerm*alternateScroll: ") + (alternateScroll ? "true" : "false"), "-e", "sh", "-c",
         "printf '\\033[?1049h'; cat '" + File("lines.txt") + "'; printf '\\033[?25l'; exec python3 " +
             File("logger.py") + " " + log},
        title, &pid);
    ASSERT_FALSE(terminal.empty());
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(log); }));
    bool warned = false;
    const TRgbImage joined = Capture(terminal, &warned);
    ASSERT_GT(joined.height, 0);
    EXPECT_TRUE(warned);
    ASSERT_EQ(RunProgram({"import", "-window", terminal, File("shown.png")}), 0);
    TRgbImage shown;
    ASSERT_TRUE(ReadWithProgram({"convert", File("shown.png"), "-depth", "8", "ppm:-"}, &shown));
    EXPECT_TRUE(RowsMatch(shown, joined, 0) && joined.height == shown.height) << "the capture is not the page";
    std::string read = ReadFileBytes(log);
    if (!alternateScroll) {
      EXPECT_EQ(read, "");
    } else {
      EXPECT_FALSE(read.empty());
      for (const char* key : {"\x1b[A", "\x1b[B", "\x1bOA", "\x1bOB"})
        for (size_t at; (at = read.find(key)) != std::string::npos;) read.erase(at, 3);
      EXPECT_EQ(read, "") << "not a cursor key";
    }
    server_->Stop(pid);
  }
}

namespace {

// The code of the line a row of a capture shows, read from the two colour blocks at the start of the
// line that tests/app/codedlines.py draws: the first run of at least four pixels of one colour other
// than black and white, and the run right after it; -1 when the row holds no code.
int RowCode(const TRgbImage& image, int y) {
  const auto cubeIndex = [](const uint8_t* p) {
    int index = 16;
    for (int c = 0; c < 3; ++c) {
      const int level = p[c] == 0 ? 0 : (p[c] - 55) / 40;
      if (level < 0 || level > 5 || (level == 0 ? 0 : 55 + 40 * level) != p[c]) return -1;
      index += level * (c == 0 ? 36 : c == 1 ? 6 : 1);
    }
    return index;
  };
  const auto run = [&](int x) {  // the length of the run of one colour from X
    int end = x;
    while (end < image.width && std::equal(image.At(end, y), image.At(end, y) + 3, image.At(x, y))) ++end;
    return end - x;
  };
  for (int x = 0; x < image.width / 2;) {
    const uint8_t* p = image.At(x, y);
    const int length = run(x);
    const bool plain = (p[0] == 0 && p[1] == 0 && p[2] == 0) || (p[0] == 255 && p[1] == 255 && p[2] == 255);
    if (plain || length < 4) {
      x += length;
      continue;
    }
    const int a = cubeIndex(p);
    if (a < 17 || a > 215 || x + length >= image.width || run(x + length) < 4) return -1;
    const int b = cubeIndex(image.At(x + length, y));
    if (b < 216 || b > 230) return -1;
    return (b - 216) * 199 + (a - 17);
  }
  return -1;
}

// The lines of a capture, top to bottom: each line's code and the rows it takes.
struct TCodedLine {
  int code;
  int rows;
};
std::vector<TCodedLine> CodedLines(const TRgbImage& image) {
  std::vector<TCodedLine> lines;
  for (int y = 0; y < image.height; ++y) {
    const int code = RowCode(image, y);
    if (code < 0) continue;
    if (!lines.empty() && lines.back().code == code) {
      ++lines.back().rows;
    } else {
      lines.push_back({code, 1});
    }
  }
  return lines;
}

// The codes of Lines in order, as text for a readable failure.
std::string CodeList(const std::vector<TCodedLine>& lines) {
  std::string text;
  for (const TCodedLine& line : lines) text += std::to_string(line.code) + " ";
  return text;
}

// Checks that the capture's lines are Expected (codes in order, a code never following itself), all of
// them or, where a box said the capture stopped early, the first of them, at least AtLeast; every line
// but the first and last (which the window may cut) as high as the others, so that no row of a line is
// missing or shown twice.
void ExpectCodedLines(const TRgbImage& capture, const std::vector<int>& expected, bool warned, size_t atLeast) {
  ASSERT_GT(capture.height, 0) << "no capture";
  const std::vector<TCodedLine> lines = CodedLines(capture);
  ASSERT_FALSE(lines.empty()) << "no coded line in the capture";
  const std::string got = CodeList(lines);
  if (warned) {
    EXPECT_GE(lines.size(), atLeast) << "fewer lines than the window showed: " << got;
    EXPECT_LE(lines.size(), expected.size()) << got;
  } else {
    EXPECT_EQ(lines.size(), expected.size()) << "no box, but not every line: " << got;
  }
  for (size_t i = 0; i < std::min(lines.size(), expected.size()); ++i)
    ASSERT_EQ(lines[i].code, expected[i]) << "line " << i + 1 << " of " << got;
  if (lines.size() < 3) return;
  std::vector<int> heights;
  for (size_t i = 1; i + 1 < lines.size(); ++i) heights.push_back(lines[i].rows);
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int lineRows = heights[heights.size() / 2];
  for (size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_EQ(lines[i].rows, lineRows) << "line " << i + 1 << " (code " << lines[i].code << ") is not whole";
  EXPECT_LE(lines.front().rows, lineRows);
  EXPECT_LE(lines.back().rows, lineRows);
}

std::vector<int> CodesOneTo(int count) {
  std::vector<int> codes;
  for (int i = 1; i <= count; ++i) codes.push_back(i);
  return codes;
}

// Count lines repeating Period lines from the first, but for a unique line every UniqueEvery lines (none
// when 0), as "@code text" lines for codedlines.py: a repeated line's code is its place in the period
// (1 .. Period), a unique line's 1000 + its number; with Period 1 every line is the same.
std::vector<std::string> RepeatingCodedLines(int count, int period, int uniqueEvery, std::vector<int>* codes) {
  const char* const words[] = {"  alpha", "  beta beta", "  gamma gamma gamma", "  delta", "  epsilon epsilon"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const bool unique = uniqueEvery > 0 && i % uniqueEvery == 0;
    const int code = unique ? 1000 + i + 1 : 1 + i % period;
    codes->push_back(code);
    lines.push_back("@" + std::to_string(code) + (unique ? " marker " + std::to_string(i + 1) : words[i % period % 5]));
  }
  return lines;
}

const std::string kCodedLines = std::string(QUOREL_SOURCE_DIR) + "/tests/app/codedlines.py";

// The Debian Python, which has the GTK bindings (python3 on the path may be another).
constexpr const char* kSystemPython = "/usr/bin/python3";

bool HaveGtk() {
  return RunProgram({kSystemPython, "-c",
                     "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"}) == 0;
}

}  // namespace

class CodedViewTest : public ScrollDocumentsEndToEndTest {
protected:
  // Captures the window that Argv opens (titled "view"), closing it afterwards.
  TRgbImage CaptureView(const std::vector<std::string>& argv, bool* warned) {
    pid_t pid = 0;
    const std::string view = StartWindow(argv, "view", &pid);
    if (view.empty()) return {};
    ProgramOutput({"xdotool", "sleep", "1"});  // drawn
    TRgbImage joined = Capture(view, warned);
    server_->Stop(pid);
    return joined;
  }

  // A GTK 3 text view of Count numbered lines, 600 x 560, with overlay scroll bars and animations as
  // GTK has them, or (Plain) without either.
  TRgbImage CaptureGtk(int count, bool plain, bool* warned) {
    WriteFileBytes(File("coded.txt"), Joined(Numbers(count)));
    std::vector<std::string> argv{"env", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11", kSystemPython, kCodedLines, "gtk",
                                  "view", File("coded.txt"), "600", "560"};
    if (plain) argv.push_back("--plain");
    return CaptureView(argv, warned);
  }
};

// A GTK text view moves 67 or 68 rows a notch by turns (a fraction of a line between): every line once,
// and no box, with overlay scroll bars and animations and without.
class GtkTextViewTest : public CodedViewTest, public ::testing::WithParamInterface<bool> {};
TEST_P(GtkTextViewTest, JoinsEveryLineOnce) {
  if (!HaveGtk()) GTEST_SKIP() << "no GTK 3 for Python";
  StartProgram();
  bool warned = false;
  const TRgbImage joined = CaptureGtk(300, GetParam(), &warned);
  EXPECT_FALSE(warned);
  ExpectCodedLines(joined, CodesOneTo(300), warned, 30);
}
INSTANTIATE_TEST_SUITE_P(ScrollDocumentsEndToEndTest, GtkTextViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithoutOverlayScrollBarsOrAnimations" : "AsGtkHasIt");
                         });

// A GTK text view whose end falls at points over the whole last step (some 28 lines): every line once.
class GtkTextViewEndTest : public CodedViewTest, public ::testing::WithParamInterface<int> {};
TEST_P(GtkTextViewEndTest, JoinsEveryLineWhereverTheDocumentEnds) {
  if (!HaveGtk()) GTEST_SKIP() << "no GTK 3 for Python";
  StartProgram();
  bool warned = false;
  const TRgbImage joined = CaptureGtk(GetParam(), false, &warned);
  EXPECT_FALSE(warned);
  ExpectCodedLines(joined, CodesOneTo(GetParam()), warned, 30);
}
INSTANTIATE_TEST_SUITE_P(ScrollDocumentsEndToEndTest, GtkTextViewEndTest,
                         ::testing::Values(200, 205, 211, 216, 222, 227));

// A Tk text view between a tool bar and a status line that shows the first line in view, changed at
// every scroll: the tool bar and the status line are left out whole, and every line is there once.
TEST_F(CodedViewTest, ViewBetweenAToolBarAndAChangingStatusLineJoinsEveryLineOnce) {
  if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  StartProgram();
  WriteFileBytes(File("coded.txt"), Joined(Numbers(150)));
  bool warned = false;
  const TRgbImage joined =
      CaptureView({"python3", kCodedLines, "tk", "view", File("coded.txt"), "20", "--status"}, &warned);
  EXPECT_FALSE(warned);
  ExpectCodedLines(joined, CodesOneTo(150), warned, 20);
  // Neither bar is in the capture: its first and last rows are the text view's white.
  for (const int y : {0, joined.height - 1}) {
    const uint8_t* right = joined.At(joined.width - 1, y);
    EXPECT_TRUE(right[0] == 255 && right[1] == 255 && right[2] == 255) << "a bar's row at row " << y;
  }
}

// Text that repeats from its top in a terminal of 24 lines (lines repeating by five, a notch's move, with
// a unique line every 37th or 11th, or none at all): every line once, or a box and the lines from the
// top up to where the pixels could place the pages, at least the 24 the window showed.
struct TRepeatingTerminal {
  const char* name;
  int count;
  int period;
  int uniqueEvery;
};
std::ostream& operator<<(std::ostream& out, const TRepeatingTerminal& d) { return out << d.name; }

class RepeatingTerminalTest : public CodedViewTest, public ::testing::WithParamInterface<TRepeatingTerminal> {};
TEST_P(RepeatingTerminalTest, JoinsEveryLineOnceOrSaysWhereItStopped) {
  const TRepeatingTerminal& d = GetParam();
  StartProgram();
  std::vector<int> codes;
  WriteFileBytes(File("coded.txt"), Joined(RepeatingCodedLines(d.count, d.period, d.uniqueEvery, &codes)));
  WriteFileBytes(File("logger.py"), kInputLogger);
  const std::string log = File("typed.log");
  pid_t pid = 0;
  const std::string terminal = StartWindow(
      {"xterm", "-title", "view", "-geometry", "80x24", "-fn", "fixed", "-sl", "2000", "-e", "sh", "-c",
       "python3 '" + kCodedLines + "' ansi '" + File("coded.txt") + "'; printf '\\033[?25l'; exec python3 " +
           File("logger.py") + " " + log},
      "view", &pid);
  ASSERT_FALSE(terminal.empty());
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(log); }));
  ProgramOutput({"xdotool", "sleep", "1"});
  TRgbImage shown;
  ASSERT_EQ(RunProgram({"import", "-window", terminal, File("shown.png")}), 0);
  ASSERT_TRUE(ReadWithProgram({"convert", File("shown.png"), "-depth", "8", "ppm:-"}, &shown));
  bool warned = false;
  const TRgbImage joined = Capture(terminal, &warned);
  EXPECT_EQ(ReadFileBytes(log), "");
  if (d.period == 1) {
    // Every line the same: the lines cannot be told apart, and the capture holds at least the window's.
    int shownRows = 0, joinedRows = 0;
    for (int y = 0; y < shown.height; ++y) shownRows += RowCode(shown, y) >= 0;
    for (int y = 0; y < joined.height; ++y) joinedRows += RowCode(joined, y) >= 0;
    EXPECT_GE(joinedRows, shownRows);
    EXPECT_EQ(joinedRows % (shownRows / 24), 0) << "a line cut";
    EXPECT_TRUE(warned || joinedRows == shownRows / 24 * d.count);
  } else {
    ExpectCodedLines(joined, codes, warned, 24);
  }
  server_->Stop(pid);
}
INSTANTIATE_TEST_SUITE_P(
    ScrollDocumentsEndToEndTest, RepeatingTerminalTest,
    ::testing::Values(TRepeatingTerminal{"PeriodOfFiveUniqueEvery37th", 777, 5, 37},
                      TRepeatingTerminal{"PeriodOfFiveUniqueEvery11th", 300, 5, 11},
                      TRepeatingTerminal{"OneLineOnly", 120, 1, 0}),
    [](const ::testing::TestParamInfo<TRepeatingTerminal>& info) { return std::string(info.param.name); });

// The timing measure: a Tk text view of 257 numbered lines, every line once.
TEST_F(CodedViewTest, TkTextViewOf257LinesJoinsEveryLineOnce) {
  if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
  StartProgram();
  WriteFileBytes(File("coded.txt"), Joined(Numbers(257)));
  bool warned = false;
  const TRgbImage joined = CaptureView({"python3", kCodedLines, "tk", "view", File("coded.txt"), "20"}, &warned);
  EXPECT_FALSE(warned);
  ExpectCodedLines(joined, CodesOneTo(257), warned, 20);
}
