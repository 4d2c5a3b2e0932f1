// The scrolling capture and a console capture as a user makes them: the program runs for real on a
// private X server with openbox. A scrolling program of its own process (a Tk window with a tool bar,
// a status line and a view onto a tall known picture) is captured with Print while the pointer rests on
// it; the joined capture must be the picture, and one that the wheel does not move is captured as it
// is, with a "Warning" box saying so. A text copied to the clipboard while an xterm is the
// active window becomes the console text file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/choicefiles.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/scrollingdocument.h"
#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr int kPictureWidth = 400;
constexpr int kViewHeight = 300;

// Writes a picture whose rows all differ (and whose columns vary) as a binary PPM.
void WritePicture(const std::string& path, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << kPictureWidth << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint32_t rgb = DocumentRow(y) ^ (static_cast<uint32_t>(x / 8) * 0x030507u & 0x3F3F3Fu);
      out.put(static_cast<char>(rgb >> 16)).put(static_cast<char>(rgb >> 8)).put(static_cast<char>(rgb));
    }
  }
}

class ScrollConsoleEndToEndTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xterm", "import", "compare", "identify"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    if (RunProgram({"python3", "-c", "import tkinter"}) != 0) GTEST_SKIP() << "python3 has no tkinter";
    ASSERT_NO_FATAL_FAILURE(StartServer());
  }

  // Starts the scrolling program on a picture of Height rows (deaf to the input Option names, if any)
  // and rests the pointer on its view; the window's id.
  std::string StartFixture(int height, const std::string& option = "") {
    WritePicture(File("document.ppm"), height);
    std::vector<std::string> argv{"python3", std::string(QUOREL_SOURCE_DIR) + "/tests/app/scrollfixture.py",
                                  File("document.ppm"), std::to_string(kViewHeight)};
    if (!option.empty()) argv.push_back(option);
    if (server_->Spawn(argv) == 0) return "";
    const unsigned long id = server_->WaitForWindow("scrollfixture");
    if (id == 0) return "";
    const std::string window = std::to_string(id);
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    ProgramOutput({"xdotool", "mousemove", "--window", window, "200", "150"});
    return window;
  }

  bool Capture(const std::string& name) {
    ProgramOutput({"xdotool", "key", "Print"});
    return WaitUntil([&] { return fs::exists(Work(name)); }, 60000);
  }
};

}  // namespace

// The wheel steps through the document; the tool bar and status line are cut off and the pages joined
// into exactly the picture.
TEST_F(ScrollConsoleEndToEndTest, ScrollingCaptureJoinsTheWholePicture) {
  Settings(12);
  StartProgram();
  const std::string window = StartFixture(1500, "--no-pagedown");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Capture("pic1.png"));
  EXPECT_EQ(PictureSize(Work("pic1.png")), "400x1500");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("document.ppm")), "0");
  EXPECT_FALSE(fs::exists(Work("big.bmp")));
  EXPECT_FALSE(fs::exists(Work("scr1.bmp")));
}

// A program deaf to the wheel (though Page Down would move it) and a document shorter than the view are
// not scrolled: the capture is the window's client area as it was, and a "Warning" box says so.
TEST_F(ScrollConsoleEndToEndTest, WindowThatDoesNotScrollGivesTheClientAreaAndSaysSo) {
  Settings(12);
  StartProgram();
  const struct {
    int height;
    const char* option;
    const char* name;
  } cases[] = {{1500, "--no-wheel", "pic1.png"}, {200, "", "pic2.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string window = StartFixture(c.height, c.option);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(RunProgram({"import", "-window", window, File("client.png")}), 0);
    ProgramOutput({"xdotool", "key", "Print"});
    const std::string box = FindWindow("^Warning$", "", 60000);
    ASSERT_FALSE(box.empty()) << "no Warning box";
    ProgramOutput({"xdotool", "windowactivate", "--sync", box, "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work(c.name)); }, 60000));
    EXPECT_EQ(PictureSize(Work(c.name)), PictureSize(File("client.png")));
    EXPECT_EQ(DifferentPixels(Work(c.name), File("client.png")), "0");
    ProgramOutput({"xdotool", "windowkill", window});
  }
}

// "Full DOS Screen: Text As Text File": text copied while an xterm is active lands in dostext1.txt.
TEST_F(ScrollConsoleEndToEndTest, TextCopiedInATerminalBecomesATextFile) {
  Settings(9);
  const std::string logs = File("logs");
  fs::create_directory(logs);
  WriteLine(Work("dospath.dat"), logs);
  StartProgram();
  ASSERT_NE(server_->Spawn({"xterm", "-title", "console"}), 0);
  const unsigned long id = server_->WaitForWindow("console");
  ASSERT_NE(id, 0u);
  ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(id)});
  ASSERT_EQ(RunProgram({"sh", "-c", "printf 'C:\\\\> dir\\nhello console' | xclip -selection clipboard"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(logs + "/dostext1.txt"); }, 10000));
  EXPECT_EQ(ReadFileBytes(logs + "/dostext1.txt"), "C:\\> dir\nhello console\n");
  // The program emptied the clipboard afterwards.
  EXPECT_TRUE(WaitUntil([] { return ProgramOutput({"xclip", "-selection", "clipboard", "-o"}).empty(); }));
}
