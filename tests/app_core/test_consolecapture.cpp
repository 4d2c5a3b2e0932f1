// The console captures' rules: which windows are terminals, the numbered text files and the folder
// they go to, the folders that are refused, and the size of the text picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/core/choicefiles.h"
#include "app/core/consolecapture.h"
#include "framework/exceptions.h"
#include "framework/userfolders.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

TEST(ConsoleCapture, TerminalEmulatorsByTheirWindowClass) {
  const std::pair<const char*, bool> cases[] = {
      {"XTerm", true},      {"UXTerm", true},     {"URxvt", true},         {"konsole", true},
      {"Gnome-terminal-server", true},           {"Xfce4-terminal", true}, {"Alacritty", true},
      {"kitty", true},      {"Firefox", false},   {"xterm-256color", false}, {"", false},
      {"Gedit", false},
  };
  for (const auto& [className, console] : cases) EXPECT_EQ(IsConsoleClass(className), console) << className;
}

// "dospath.dat" naming the folder with a trailing "/": dostext1.txt, then dostext2.txt, each holding the
// text and one line feed.
TEST(ConsoleCapture, TextFilesTakeTheLowestFreeNumberInTheChosenFolder) {
  TTempWorkFolder work;
  fs::create_directories(work.path + "/quorel");
  const std::string logs = work.path + "/logs";
  fs::create_directory(logs);
  WriteLine(work.WorkFile("dospath.dat"), logs + "/");
  EXPECT_EQ(DosTextFolder(), logs);
  EXPECT_EQ(WriteDosTextFile(DosTextFolder(), "dir\r\nC:\\> "), logs + "/dostext1.txt");
  EXPECT_EQ(WriteDosTextFile(DosTextFolder(), "zweite Zeile äö"), logs + "/dostext2.txt");
  EXPECT_EQ(ReadFileBytes(logs + "/dostext1.txt"), "dir\r\nC:\\> \n");
  EXPECT_EQ(ReadFileBytes(logs + "/dostext2.txt"), "zweite Zeile äö\n");
  // A gap is filled; a dangling link counts as taken.
  fs::remove(logs + "/dostext1.txt");
  fs::create_symlink(logs + "/nowhere", logs + "/dostext3.txt");
  EXPECT_EQ(MakeDosTextFileName(logs), logs + "/dostext1.txt");
  fs::create_directory(logs + "/dostext1.txt");
  EXPECT_EQ(MakeDosTextFileName(logs), logs + "/dostext4.txt");

  // No "dospath.dat": the home folder.
  fs::remove(work.WorkFile("dospath.dat"));
  EXPECT_EQ(DosTextFolder(), HomeFolder());

  // A folder that is gone raises, naming the file, and leaves nothing.
  try {
    WriteDosTextFile(work.path + "/gone", "text");
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(work.path + "/gone/dostext1.txt"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(work.path + "/gone"));
}

TEST(ConsoleCapture, RefusesTheProgramAndWorkFoldersAndWhatLiesBelow) {
  TTempDir dir;
  const std::string program = dir.File("opt/quorel");
  const std::string work = dir.File("cache/quorel");
  for (const std::string& d : {program + "/help", dir.File("opt/quorel2"), work + "/sub", dir.File("home/logs")})
    fs::create_directories(d);
  fs::create_directory_symlink(program, dir.File("home/link-to-program"));
  const std::pair<std::string, bool> cases[] = {
      {program, true},
      {program + "/", true},
      {program + "/help", true},
      {program + "/help/../help", true},
      {dir.File("home/link-to-program"), true},
      {work, true},
      {work + "/sub", true},
      {dir.File("opt/quorel2"), false},
      {dir.File("opt"), false},
      {dir.File("cache"), false},
      {dir.File("home/logs"), false},
  };
  for (const auto& [folder, refused] : cases)
    EXPECT_EQ(IsRefusedTextFolder(folder, program, work), refused) << folder;
}

TEST(ConsoleCapture, TextPictureHoldsEveryLineAndCharacter) {
  EXPECT_EQ(TextLines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TextLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(TextLines("").empty());

  EXPECT_EQ(TextPictureGrid({}), (TTextGrid{80, 26}));
  EXPECT_EQ(TextPictureGrid({"short", "lines"}), (TTextGrid{80, 26}));
  const std::vector<std::string> wide(60, std::string(120, 'x'));
  EXPECT_EQ(TextPictureGrid(wide), (TTextGrid{120, 60}));
  // Characters, not bytes: 81 two-byte letters make 81 columns.
  std::string umlauts;
  for (int i = 0; i < 81; ++i) umlauts += "ä";
  EXPECT_EQ(TextPictureGrid({umlauts}), (TTextGrid{81, 26}));
}

// A text picture is made only when each side fits the capture formats' 16-bit sizes and its pixels
// the image model's limit.
TEST(ConsoleCapture, TextPicturesTooLargeForTheFormatsOrTheMemoryAreRefused) {
  const struct {
    int64_t width, height;
    bool fits;
  } cases[] = {
      {640, 338, true},
      {65535, 4000, true},      // 1 GiB less a little
      {65536, 13, false},       // wider than a GIF, PCX or Targa can say
      {13, 65536, false},
      {65535, 4097, false},     // over 1 GiB of pixels
      {80'000'000, 338, false},  // a line of ten million characters
      {0, 338, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TextPictureFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

// What the capture wrote is never a copy; what it captured is not a copy again while it comes back
// within two seconds of the end of the capture's own work (a clipboard manager taking it over or putting
// it back after the emptying), and is one after that. The first content another program shows within
// two seconds after the program wrote or emptied the clipboard is a copy only when made in the terminal
// itself: anything else (a manager's older entry) is the manager's answer.
TEST(ConsoleCapture, OwnWorkAndAManagersAnswersAreNoNewCopy) {
  using namespace std::chrono_literals;
  enum Step { kCaptured, kWrote, kEmptied, kPrinted, kDone };
  struct Case {
    const char* name;
    std::vector<std::pair<Step, uint64_t>> work;  // at the start, in this order
    uint64_t shown;
    std::chrono::milliseconds after;  // since the start
    bool inTerminal;
    bool newCopy;
  };
  const std::vector<std::pair<Step, uint64_t>> captureWriteEmpty = {
      {kCaptured, 7}, {kWrote, 8}, {kEmptied, 0}, {kDone, 0}};
  const Case cases[] = {
      {"nothing done yet", {}, 7, 0ms, false, true},
      {"a captured text put back at once", captureWriteEmpty, 7, 10ms, false, false},
      {"a captured text put back, owned by the terminal", captureWriteEmpty, 7, 10ms, true, false},
      {"the written picture taken over", captureWriteEmpty, 8, 10ms, false, false},
      {"another text copied in the terminal", captureWriteEmpty, 9, 10ms, true, true},
      {"an older entry put back by a manager", captureWriteEmpty, 9, 500ms, false, false},
      {"an older entry two seconds on", captureWriteEmpty, 9, 2000ms, false, false},
      {"another program's text later", captureWriteEmpty, 9, 2001ms, false, true},
      {"a captured picture taken over", {{kCaptured, 7}, {kDone, 0}}, 7, 2000ms, false, false},
      {"a picture after a capture that changed nothing", {{kCaptured, 7}, {kDone, 0}}, 9, 10ms, false, true},
      {"the same text copied again later", {{kCaptured, 7}, {kEmptied, 0}, {kDone, 0}}, 7, 2001ms, true, true},
      {"the written picture much later", {{kWrote, 8}, {kDone, 0}}, 8, 60000ms, false, false},
      {"an earlier capture of a burst", {{kCaptured, 5}, {kCaptured, 6}, {kCaptured, 7}, {kDone, 0}}, 5, 100ms, false,
       false},
      {"work that has not ended yet opens no window", {{kCaptured, 7}, {kEmptied, 0}}, 9, 10ms, false, true},
      {"a print that ended later", {{kCaptured, 7}, {kDone, 0}, {kPrinted, 0}}, 7, 10ms, false, false},
  };
  const TClipboardEchoes::TTime start{};
  for (const Case& c : cases) {
    TClipboardEchoes echoes;
    for (const auto& [step, content] : c.work) {
      if (step == kCaptured) echoes.Captured(content);
      if (step == kWrote) echoes.Wrote(content);
      if (step == kEmptied) echoes.Emptied();
      if (step == kPrinted) echoes.Printed();
      if (step == kDone) echoes.Done(start);
    }
    EXPECT_EQ(echoes.IsNewCopy(c.shown, start + c.after, c.inTerminal), c.newCopy) << c.name;
  }
}

// The window runs from the end of the last own work (a print box answered three seconds after the
// capture starts it then), and only the first content after an own write or emptying is taken for the
// manager's answer: later copies by other programs are copies.
TEST(ConsoleCapture, OnlyTheFirstContentAfterOwnWorkIsTheManagersAnswer) {
  using namespace std::chrono_literals;
  const TClipboardEchoes::TTime start{};
  TClipboardEchoes echoes;
  echoes.Captured(7);
  echoes.Emptied();
  echoes.Done(start + 3000ms);
  EXPECT_FALSE(echoes.IsNewCopy(9, start + 4000ms, false));  // an older entry put back
  EXPECT_TRUE(echoes.IsNewCopy(10, start + 4100ms, false));  // another program's copy after it
  EXPECT_FALSE(echoes.IsNewCopy(7, start + 4200ms, false));  // the captured text, still an echo
  EXPECT_TRUE(echoes.IsNewCopy(7, start + 5001ms, false));

  // A handling that captured and changed nothing leaves no answer to come.
  echoes.Captured(5);
  echoes.Done(start + 6000ms);
  EXPECT_TRUE(echoes.IsNewCopy(11, start + 6100ms, false));

  // A copy in the terminal is one also as the first content, and takes the answer's turn.
  echoes.Wrote(8);
  echoes.Done(start + 7000ms);
  EXPECT_TRUE(echoes.IsNewCopy(12, start + 7100ms, true));
  EXPECT_TRUE(echoes.IsNewCopy(13, start + 7200ms, false));
  EXPECT_FALSE(echoes.IsNewCopy(8, start + 60000ms, false));
}

// A text is the same content whatever its line ends: a manager hands back LF text as CR LF.
TEST(ConsoleCapture, TextFingerprintsIgnoreTheLineEndForm) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n", true},
      {"one\ntwo", "one\rtwo", true},
      {"one\r\ntwo", "one\rtwo", true},
      {"one\n\ntwo", "one\r\n\r\ntwo", true},
      {"one\n\ntwo", "one\r\ntwo", false},  // an empty line is no line end form
      {"one\ntwo", "one two", false},
      {"one\ntwo\n", "one\ntwo", false},
      {"", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextFingerprint(c.a) == TextFingerprint(c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(TextFingerprint("x") & 1, 0u);
}
