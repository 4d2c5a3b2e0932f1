// Save As as a user does it: the program runs for real on a private X server with openbox, two
// captures are selected from the Edit menu, the toolbar's Save As button is clicked and Qt's file
// dialog is typed into with xdotool. The files written are checked with ImageMagick, the names the
// rows carry afterwards are read from the next Save As dialog through the clipboard (xclip).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// A visible window titled exactly Title other than Old ("" after ten seconds).
std::string WaitForWindow(const std::string& title, const std::string& old = "") {
  return FindWindow("^" + title + "$", old);
}

// Makes Window active and presses Keys in it.
void Keys(const std::string& window, const std::vector<std::string>& keys) {
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == window; }, 3000);
  std::vector<std::string> argv{"xdotool", "key", "--delay", "50"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  ProgramOutput(argv);
}

class SaveAsEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "convert", "identify", "compare"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    server_ = std::make_unique<TXServer>("1024x768x24");
    ASSERT_TRUE(server_->Running());
    PrepareProgramEnvironment(work_);
    setenv("BROWSER", "true", 1);  // a click on a banner opens nothing
    fs::create_directory(work_.path + "/out");
    std::ofstream(work_.path + "/rc.xml") << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server_->StartOpenbox(work_.path + "/rc.xml"));
  }

  // The program and its windows end with the server.
  void TearDown() override { server_.reset(); }

  // Starts the program, clicks its banner screen away and returns its main window.
  std::string StartProgram() {
    if (!server_->Spawn({OwnProgram("quorel")})) return {};
    if (!ClickBannerScreenAway()) return {};
    return WaitForWindow("Quorel");
  }

  // Clicks the toolbar's Save As button, the first one under the banner, and returns the dialog.
  std::string ClickSaveAs(const std::string& window, const std::string& oldDialog = "") {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    ProgramOutput({"xdotool", "mousemove", "--window", window, "21", "103", "click", "1"});
    return WaitForWindow("Save As", oldDialog);
  }

  // The name in the dialog's name box, copied to the clipboard (which held another name before).
  static std::string OfferedName(const std::string& dialog) {
    const std::string before = Clipboard();
    Keys(dialog, {"ctrl+a", "ctrl+c"});
    std::string name;
    WaitUntil([&] { return (name = Clipboard()) != before; }, 3000);
    return name;
  }
  static std::string Clipboard() { return ProgramOutput({"xclip", "-selection", "clipboard", "-o"}); }

  // Types Path into the dialog's name box in place of its text and presses Return.
  static void TypeName(const std::string& dialog, const std::string& path) {
    Keys(dialog, {"ctrl+a"});
    ProgramOutput({"xdotool", "type", "--delay", "10", path});
    Keys(dialog, {"Return"});
  }

  std::string Out(const std::string& name) const { return work_.path + "/out/" + name; }
  std::string Work(const std::string& name) const { return work_.WorkFile(name); }

  TTempWorkFolder work_;
  std::unique_ptr<TXServer> server_;
};

}  // namespace

// Two captures saved through the toolbar: the first as a PNG in another folder; the second is first
// given the first one's new name, which is refused ("Error") and brings the dialog back, then a JPEG
// name, which asks for the compression (the saved choice, quality 60, is kept with Return). The rows
// then carry the new names.
TEST_F(SaveAsEndToEndTest, ToolbarSaveAsWritesTheTypedFilesAndRenamesTheRows) {
  ASSERT_EQ(RunProgram({"convert", "-size", "300x200", "-seed", "3", "plasma:fractal", "-depth", "8",
                        "PNG24:" + Work("pic1.png")}),
            0);
  ASSERT_EQ(RunProgram({"convert", "-size", "200x150", "gradient:yellow-navy", "-depth", "8",
                        "PNG24:" + Work("pic2.png")}),
            0);
  std::ofstream(Work("jpeg.cfg"), std::ios::binary) << "60\r\n0\r\n";
  const std::string window = StartProgram();
  ASSERT_NE(window, "") << "no main window";
  // Edit > Select All; the item's key goes to the menu once it has opened.
  Keys(window, {"alt+e"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProgramOutput({"xdotool", "key", "a"});

  std::string dialog = ClickSaveAs(window);
  ASSERT_NE(dialog, "") << "no Save As dialog";
  EXPECT_EQ(OfferedName(dialog), "pic1.png");
  TypeName(dialog, Out("shot.png"));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Out("shot.png")); }, 10000));

  dialog = WaitForWindow("Save As", dialog);
  ASSERT_NE(dialog, "") << "no Save As dialog for the second capture";
  EXPECT_EQ(OfferedName(dialog), "pic2.png");
  TypeName(dialog, Out("shot.png"));
  // The dialog asks before it names an existing file; then the program refuses the name in use.
  const std::string replace = WaitForWindow("Save As", dialog);
  ASSERT_NE(replace, "") << "no replace question";
  Keys(replace, {"alt+y"});
  const std::string error = WaitForWindow("Error");
  ASSERT_NE(error, "") << "the name in use was not refused";
  Keys(error, {"Return"});
  const std::string again = WaitForWindow("Save As", dialog);
  ASSERT_NE(again, "") << "no Save As dialog after the refusal";
  TypeName(again, Out("second.jpg"));
  const std::string options = WaitForWindow("JPEG Save Options");
  ASSERT_NE(options, "") << "no JPEG Save Options";
  Keys(options, {"Return"});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Out("second.jpg")); }, 10000));

  EXPECT_EQ(ProgramOutput({"identify", "-format", "%m %wx%h", Out("shot.png")}), "PNG 300x200");
  std::string out, differing;
  RunProgram({"compare", "-metric", "AE", Out("shot.png"), Work("pic1.png"), "null:"}, &out, &differing);
  EXPECT_EQ(differing, "0");
  EXPECT_EQ(ProgramOutput({"identify", "-format", "%m %Q %wx%h", Out("second.jpg")}), "JPEG 60 200x150");
  EXPECT_EQ(ProgramOutput({"identify", "-format", "%wx%h", Work("pic2.png")}), "200x150") << "the capture stays";

  // Both rows are still selected: the next Save As offers their new names, and Escape skips each.
  dialog = ClickSaveAs(window, again);
  ASSERT_NE(dialog, "");
  EXPECT_EQ(OfferedName(dialog), "shot.png");
  Keys(dialog, {"Escape"});
  dialog = WaitForWindow("Save As", dialog);
  ASSERT_NE(dialog, "");
  EXPECT_EQ(OfferedName(dialog), "second.jpg");
  Keys(dialog, {"Escape"});
}

// A home folder whose name is not valid UTF-8 cannot be shown by Qt's file dialog, which would open
// some other folder without a word: Save As says so first with a "Warning" (naming the folder and the
// one the dialog opens in instead), and nothing is written unless the user chooses it there.
TEST_F(SaveAsEndToEndTest, AStartFolderQtCannotShowIsNamed) {
  const std::string home = work_.path + "/home \xff";
  fs::create_directory(home);
  const TScopedEnv homeEnv("HOME", home.c_str());
  ASSERT_EQ(RunProgram({"convert", "-size", "30x20", "xc:red", "PNG24:" + Work("pic1.png")}), 0);
  const std::string window = StartProgram();
  ASSERT_NE(window, "") << "no main window";
  Keys(window, {"alt+e"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProgramOutput({"xdotool", "key", "a"});
  ProgramOutput({"xdotool", "mousemove", "--window", window, "21", "103", "click", "1"});

  const std::string warning = WaitForWindow("Warning");
  ASSERT_NE(warning, "") << "the start folder was not named";
  Keys(warning, {"Return"});
  const std::string dialog = WaitForWindow("Save As");
  ASSERT_NE(dialog, "") << "no Save As dialog";
  Keys(dialog, {"Escape"});
  EXPECT_FALSE(fs::exists(work_.path + "/pic1.png"));
  EXPECT_TRUE(fs::is_empty(home));
}
