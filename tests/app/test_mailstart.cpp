// Mailing as a user does it: the program runs on a private X server with openbox, two captures are
// selected in its list with the mouse and the keyboard, "Mail Recipient" is chosen from the E-mail menu
// with xdotool, and a stand-in xdg-email first on PATH records what it receives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program on a private 800 x 600 X server with openbox, two captures an earlier run left in its
// list, and a stand-in xdg-email (the script given) first on PATH.
class MailStart : public ::testing::Test {
protected:
  void Start(const std::string& xdgEmail) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "convert", "xwininfo", "xprop", "import"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_TRUE(server.Running());
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    const std::string runtime = work.path + "/runtime", bin = work.path + "/bin";
    for (const std::string& folder : {runtime, bin, quorel}) {
      fs::create_directory(folder);
      ::chmod(folder.c_str(), 0700);
    }
    runtimeEnv = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", runtime.c_str());
    std::ofstream(bin + "/xdg-email") << xdgEmail;
    ::chmod((bin + "/xdg-email").c_str(), 0755);
    const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    pathEnv = std::make_unique<TScopedEnv>("PATH", path.c_str());
    ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "xc:red", "-type", "TrueColor", "PNG24:" + quorel + "/pic1.png"}), 0);
    ASSERT_EQ(RunProgram({"convert", "-size", "30x10", "xc:blue", "-type", "TrueColor", "PNG24:" + quorel + "/my pic2.png"}), 0);
    std::ofstream(work.path + "/rc.xml") << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));
    window = StartProgramToMainWindow(server);
    ASSERT_FALSE(window.empty());
  }

  // Selects both captures and chooses E-mail > Mail Recipient, as a user does.
  void MailBothCaptures() {
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    // The first row of the list (below the banner, toolbar, choice boxes and the list's header), then the
    // second with Shift+Down.
    ProgramOutput({"xdotool", "mousemove", "--window", window, "77", "176", "click", "1"});
    ProgramOutput({"xdotool", "key", "shift+Down"});
    // The E-mail menu of the menu bar, then its first item.
    ProgramOutput({"xdotool", "mousemove", "--window", window, "142", "9", "click", "1"});
    ProgramOutput({"xdotool", "sleep", "0.5", "key", "Down", "Return"});
  }

  TTempWorkFolder work;
  TXServer server{"800x600x24"};
  const std::string quorel = work.path + "/quorel";
  std::unique_ptr<TScopedEnv> runtimeEnv, pathEnv;
  std::string window;
};

TEST_F(MailStart, MailRecipientFromTheEmailMenuHandsTheSelectedCapturesToXdgEmail) {
  // The stand-in mail hand-off: one argument a line.
  const std::string record = work.path + "/xdg-email.args";
  Start("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record + ".tmp\" && mv \"" + record +
        ".tmp\" \"" + record + "\"\n");
  if (IsSkipped() || HasFatalFailure()) return;
  MailBothCaptures();

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }, 10000));
  // Restored captures are listed in name order.
  EXPECT_EQ(FileText(record), "--attach\n" + quorel + "/my pic2.png\n--attach\n" + quorel + "/pic1.png\n");
  EXPECT_EQ(FileText(quorel + "/attach.dat"), quorel + "/my pic2.png\r\n" + quorel + "/pic1.png\r\n");
  EXPECT_EQ(FileText(quorel + "/defmail.dat"), "0\r\n");
}

// With no mail program, xdg-email tries one browser after another and says so on its error output
// before it gives up: the "Error" box tells its last word in a line, fits the 800 x 600 screen with its
// title bar and OK button, and is answered by a key.
TEST_F(MailStart, AFailingMailProgramIsToldInABoxThatFitsTheScreen) {
  Start("#!/bin/sh\necho 'grep: /usr/share/applications//: Is a directory' >&2\n"
        "for b in www-browser links2 elinks links lynx w3m; do\n"
        "  for i in 1 2 3 4 5; do echo \"/usr/bin/xdg-email: 786: $b: not found\" >&2; done\n"
        "done\n"
        "echo \"xdg-email: no method available for opening 'mailto:?attach=$2'\" >&2\nexit 3\n");
  if (IsSkipped() || HasFatalFailure()) return;
  MailBothCaptures();

  const std::string box = FindWindow("^Error$");
  ASSERT_FALSE(box.empty()) << "no \"Error\" box";
  int frame[4] = {-1, -1, -1, -1};  // left, right, top, bottom
  ASSERT_TRUE(WaitUntil([&] {
    const std::string extents = ProgramOutput({"xprop", "-id", box, "_NET_FRAME_EXTENTS"});
    return std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &frame[0], &frame[1], &frame[2],
                       &frame[3]) == 4;
  }));
  ProgramOutput({"xdotool", "sleep", "0.3"});
  const TWindowArea area = WindowArea(box);
  const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
  RunProgram({"import", "-window", "root", (keep ? std::string(keep) : work.path) + "/mail-error-800x600.png"});
  // The whole frame on the screen: the OK button sits at the bottom of the box's inner area.
  EXPECT_GE(area.x - frame[0], 0);
  EXPECT_GE(area.y - frame[2], 0);
  EXPECT_LE(area.x + area.width + frame[1], 800);
  EXPECT_LE(area.y + area.height + frame[3], 600) << "the box is " << area.height << " pixels tall";
  ProgramOutput({"xdotool", "windowactivate", "--sync", box, "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return VisibleWindows("Error").empty(); }, 5000)) << "Return did not answer the box";
  EXPECT_FALSE(VisibleWindows("Quorel").empty()) << "the main window went with the box";
}

}  // namespace
