// The standalone editor under its own X server with openbox, driven from the keyboard by xdotool as a
// user would: flip and grey from the menus, undo, grey again, copy (xclip reads the picture), Save As a
// new PNG by typing its name; ImageMagick makes the expected picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "support/peers.h"
#include "support/testdirs.h"
#include "support/xserver.h"

namespace quorel {
namespace {

void Keys(unsigned long window, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    RunProgram({"xdotool", "key", "--window", std::to_string(window), "--clearmodifiers", k});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// Pixels of Path as RGB through ImageMagick.
TRgbImage Pixels(const std::string& path) {
  TRgbImage image;
  ReadWithProgram({"convert", path, "-depth", "8", "ppm:-"}, &image);
  return image;
}

int MaxDifference(const TRgbImage& a, const TRgbImage& b) {
  if (a.width != b.width || a.height != b.height) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) worst = std::max(worst, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return worst;
}

TEST(StandaloneEditor, FlipGreyUndoGreyCopyAndSaveAsFromTheKeyboard) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "convert"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  // Trees built without the Qt parts (the sanitizer tree) have no editor program.
  if (!std::filesystem::exists(OwnProgram("quoreledit"))) GTEST_SKIP() << "quoreledit is not built in this tree";
  TTempWorkFolder temp;
  const std::string input = temp.File("in.png"), output = temp.File("out.png");
  ASSERT_EQ(RunProgram({"convert", "-size", "64x48", "gradient:red-blue", "(", "-size", "64x48", "gradient:", "-rotate",
                        "90", ")", "-compose", "multiply", "-composite", "-type", "TrueColor", input}),
            0);
  TScopedEnv xcb("QT_QPA_PLATFORM", "xcb");  // ctest sets offscreen for widget tests
  TXServer x("1024x768x24");
  ASSERT_TRUE(x.Running());
  ASSERT_TRUE(x.StartOpenbox());
  ASSERT_NE(x.Spawn({OwnProgram("quoreledit"), input}), 0);
  const unsigned long window = x.WaitForWindow(input);
  ASSERT_NE(window, 0u);
  RunProgram({"xdotool", "windowactivate", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Keys(window, {"alt+i", "f", "h"});  // Image > Flip > Horizontal
  Keys(window, {"alt+c", "g"});       // Color > Grayscale
  Keys(window, {"ctrl+z"});           // undo the grey
  Keys(window, {"alt+c", "g"});
  Keys(window, {"ctrl+c"});
  const std::string clip = temp.File("clip.png");
  ASSERT_TRUE(WaitUntil([&] {
    return RunToFile({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, clip) && Pixels(clip).width == 64;
  }));
  Keys(window, {"alt+f", "a"});  // File > Save As
  const unsigned long dialog = x.WaitForWindow("Save As");
  ASSERT_NE(dialog, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  RunProgram({"xdotool", "key", "--window", std::to_string(dialog), "ctrl+a"});
  RunProgram({"xdotool", "type", "--window", std::to_string(dialog), "--delay", "20", output});
  RunProgram({"xdotool", "key", "--window", std::to_string(dialog), "Return"});
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(output); }, 10000));

  const std::string expected = temp.File("expected.png");
  ASSERT_EQ(RunProgram({"convert", input, "-flop", "-grayscale", "Rec601Luma", "-type", "TrueColor", expected}), 0);
  EXPECT_LE(MaxDifference(Pixels(output), Pixels(expected)), 1);
  EXPECT_LE(MaxDifference(Pixels(clip), Pixels(expected)), 1);
  RunProgram({"import", "-window", "root", temp.File("screen.png")});
  if (const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOT"))
    std::filesystem::copy_file(temp.File("screen.png"), keep, std::filesystem::copy_options::overwrite_existing);
}

// Standard error on a pipe nobody reads (a pipeline that has closed): the editor starts and runs all the
// same, though Qt writes its plugin messages, asked for here, there from the start.
TEST(StandaloneEditor, AStandardErrorNobodyReadsDoesNotEndIt) {
  for (const char* tool : {"Xvfb", "convert"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  if (!std::filesystem::exists(OwnProgram("quoreledit"))) GTEST_SKIP() << "quoreledit is not built in this tree";
  TTempWorkFolder temp;
  const std::string input = temp.File("in.png");
  ASSERT_EQ(RunProgram({"convert", "-size", "32x24", "xc:teal", input}), 0);
  TScopedEnv xcb("QT_QPA_PLATFORM", "xcb");
  TScopedEnv pluginMessages("QT_DEBUG_PLUGINS", "1");
  TXServer x("640x480x24");
  ASSERT_TRUE(x.Running());
  const pid_t editor = SpawnWithDeadStderr({OwnProgram("quoreledit"), input});
  ASSERT_NE(editor, 0);
  const bool shown = x.WaitForWindow(input) != 0;
  int status = 0;
  const bool ended = waitpid(editor, &status, WNOHANG) == editor;
  if (!ended) {
    kill(editor, SIGTERM);
    waitpid(editor, &status, 0);
  }
  EXPECT_TRUE(shown);
  EXPECT_FALSE(ended) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace
}  // namespace quorel
