// The editor window as a user meets it at its first size of 760 x 560: quoreledit on a private X server
// with openbox, driven by xdotool, read from screenshots (ImageMagick's import) and from the file it
// saves. The zoom box is in view and works; the status line follows rotation and undo; Select after an
// earlier selection crops nothing until a new rectangle is drawn; the resize dialog opens with
// "Maintain Aspect Ratio" ticked each time; Batch Conversion opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/peers.h"
#include "support/testdirs.h"
#include "support/xserver.h"

namespace quorel {
namespace {

// Makes Window active, lets it settle and presses Keys one after another.
void Keys(const std::string& window, const std::vector<std::string>& keys) {
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  ProgramOutput({"xdotool", "sleep", "0.5"});
  std::vector<std::string> argv{"xdotool", "key", "--delay", "300"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  ProgramOutput(argv);
  ProgramOutput({"xdotool", "sleep", "0.5"});
}

// Types Text into the active window.
void Type(const std::string& text) { ProgramOutput({"xdotool", "type", "--delay", "100", text}); }

bool Grey(const uint8_t* p) { return std::abs(p[0] - 128) < 8 && std::abs(p[1] - 128) < 8 && std::abs(p[2] - 128) < 8; }
bool Black(const uint8_t* p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; }

class EditorWindowX11 : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "import", "convert", "identify"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    if (!std::filesystem::exists(OwnProgram("quoreledit"))) GTEST_SKIP() << "quoreledit is not built in this tree";
    server_ = std::make_unique<TXServer>("1024x768x24");
    ASSERT_TRUE(server_->Running());
    const std::string config = temp_.File("rc.xml");
    std::ofstream(config) << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server_->StartOpenbox(config));
  }
  void TearDown() override { server_.reset(); }

  // The screen now, as RGB pixels.
  TRgbImage Screen(const std::string& name) {
    const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
    const std::string file = (keep ? std::string(keep) : temp_.path) + "/" + name + ".png";
    TRgbImage shot;
    if (RunProgram({"import", "-window", "root", file}) == 0)
      ReadWithProgram({"convert", file, "-depth", "8", "ppm:-"}, &shot);
    return shot;
  }
  // The status line: the left part of the window's last 18 rows.
  TRgbImage StatusLine(const std::string& name) {
    const TRgbImage shot = Screen(name);
    TRgbImage line{160, 18, {}};
    if (shot.width == 0) return line;
    for (int y = 0; y < line.height; ++y)
      for (int x = 0; x < line.width; ++x) {
        const uint8_t* p = shot.At(area_.x + x, area_.y + area_.height - line.height + y);
        line.rgb.insert(line.rgb.end(), p, p + 3);
      }
    return line;
  }

  TTempWorkFolder temp_;
  std::unique_ptr<TXServer> server_;
  TWindowArea area_;
};

}  // namespace

TEST_F(EditorWindowX11, AtItsFirstSizeTheEditorsControlsWorkAsShown) {
  const std::string file = temp_.File("picture.png");
  ASSERT_EQ(RunProgram({"convert", "-size", "200x100", "gradient:red-blue", "-type", "TrueColor", "PNG24:" + file}), 0);
  TScopedEnv xcb("QT_QPA_PLATFORM", "xcb");  // ctest sets offscreen for widget tests
  ASSERT_NE(server_->Spawn({OwnProgram("quoreledit"), file}), 0);
  const std::string window = FindWindow("^" + file + "$");
  ASSERT_NE(window, "");
  ProgramOutput({"xdotool", "sleep", "1"});
  area_ = WindowArea(window);
  EXPECT_EQ(area_.width, 760);
  EXPECT_EQ(area_.height, 560);
  const TRgbImage first = StatusLine("editor-start");

  // The picture's top-left corner: the first red pixel of the window's left column of the viewer.
  TRgbImage shot = Screen("editor-picture");
  ASSERT_GT(shot.width, 0);
  int top = -1;
  for (int y = area_.y; y < area_.y + area_.height && top < 0; ++y) {
    const uint8_t* p = shot.At(area_.x + 2, y);
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) top = y;
  }
  ASSERT_GE(top, 0) << "no picture";
  const int left = area_.x;
  // The banner panel's black above the picture; the tool bar's row above that.
  int banner = top - 1;
  while (banner > area_.y && Black(shot.At(area_.x + 4, banner - 1))) --banner;

  // Select and drag a rectangle, Copy ends that selection; Select again and Crop at once: nothing
  // happens, not a crop to the earlier rectangle.
  Keys(window, {"alt+e", "s"});
  ProgramOutput({"xdotool", "mousemove", std::to_string(left + 30), std::to_string(top + 20), "mousedown", "1", "sleep",
                 "0.2", "mousemove", std::to_string(left + 60), std::to_string(top + 40), "sleep", "0.2", "mousemove",
                 std::to_string(left + 90), std::to_string(top + 60), "sleep", "0.2", "mouseup", "1"});
  Keys(window, {"ctrl+c", "alt+e", "s", "alt+e", "o"});
  EXPECT_EQ(FirstDifference(StatusLine("editor-crop"), first), "") << "Crop took the earlier rectangle";

  // Rotation by 90 degrees shows the new size; Undo the old one again.
  Keys(window, {"alt+i", "Return", "Return"});  // Image > Rotate > By Angle
  const std::string rotate = FindWindow("^Rotate$");
  ASSERT_NE(rotate, "");
  Keys(rotate, {"ctrl+a"});
  Type("90");
  Keys(rotate, {"Return"});
  const TRgbImage rotated = StatusLine("editor-rotated");
  EXPECT_NE(FirstDifference(rotated, first), "") << "the status line kept the old size";
  Keys(window, {"ctrl+z"});
  EXPECT_EQ(FirstDifference(StatusLine("editor-undone"), first), "") << "the status line kept the rotated size";

  // Resize twice. The first time "Maintain Aspect Ratio" (the third stop after the width) is unticked
  // first, then 100 x 100 is typed; the second dialog is ticked again, so 50 typed as the width gives
  // 50 x 50.
  const std::vector<std::string> resize = {"alt+i", "Down", "Down", "Down", "Down", "Down", "Return"};
  Keys(window, resize);
  std::string dialog = FindWindow("^Resize$");
  ASSERT_NE(dialog, "");
  Keys(dialog, {"Tab", "Tab", "Tab", "space", "shift+Tab", "shift+Tab", "ctrl+a"});
  Type("100");
  Keys(dialog, {"shift+Tab", "ctrl+a"});
  Type("100");
  Keys(dialog, {"Return"});
  Keys(window, resize);
  dialog = FindWindow("^Resize$");
  ASSERT_NE(dialog, "");
  Keys(dialog, {"ctrl+a"});
  Type("50");
  Keys(dialog, {"Return"});
  Keys(window, {"alt+f", "s"});  // Save over the file
  EXPECT_TRUE(WaitUntil([&] { return PictureSize(file) == "50x50"; })) << PictureSize(file);

  // The zoom box closes the tool bar's row: View 200% shows the 50-pixel picture 100 pixels wide.
  ProgramOutput({"xdotool", "mousemove", std::to_string(area_.x + area_.width - 60), std::to_string(banner - 15),
                 "click", "1", "sleep", "0.5"});
  ProgramOutput({"xdotool", "key", "--delay", "200", "Down", "Down", "Down", "Down", "Return", "sleep", "1"});
  shot = Screen("editor-zoom");
  ASSERT_GT(shot.width, 0);
  int shown = 0;
  while (shown < 400 && !Grey(shot.At(left + shown, top + 10))) ++shown;
  EXPECT_NEAR(shown, 100, 1) << "the zoom box is out of reach";

  // File > Batch Conversion opens its window.
  Keys(window, {"alt+f", "b"});
  const std::string batch = FindWindow("^Batch Conversion$", "", 5000);
  EXPECT_NE(batch, "") << "no Batch Conversion";
  if (!batch.empty()) Keys(batch, {"Escape"});
}

}  // namespace quorel
