// Mailing as a user does it: the program runs on a private X server with openbox, two captures are
// selected in its list with the mouse and the keyboard, "Mail Recipient" is chosen from the E-mail menu
// with xdotool, and a stand-in xdg-email first on PATH records what it receives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST(MailStart, MailRecipientFromTheEmailMenuHandsTheSelectedCapturesToXdgEmail) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "convert"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder work;
  TXServer server("800x600x24");
  ASSERT_TRUE(server.Running());
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  const std::string runtime = work.path + "/runtime", bin = work.path + "/bin", quorel = work.path + "/quorel";
  for (const std::string& folder : {runtime, bin, quorel}) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
  }
  TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str());
  // The stand-in mail hand-off: one argument a line.
  const std::string record = work.path + "/xdg-email.args";
  std::ofstream(bin + "/xdg-email") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record
                                    << ".tmp\" && mv \"" << record << ".tmp\" \"" << record << "\"\n";
  ::chmod((bin + "/xdg-email").c_str(), 0755);
  const std::string path = bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  TScopedEnv pathEnv("PATH", path.c_str());
  // Two captures an earlier run left, restored into the list at start.
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "xc:red", "-type", "TrueColor", "PNG24:" + quorel + "/pic1.png"}), 0);
  ASSERT_EQ(RunProgram({"convert", "-size", "30x10", "xc:blue", "-type", "TrueColor", "PNG24:" + quorel + "/my pic2.png"}), 0);
  std::ofstream(work.path + "/rc.xml") << kOpenboxCloseKeyOnly;
  ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));

  const std::string window = StartProgramToMainWindow(server);
  ASSERT_FALSE(window.empty());
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  // The first row of the list (below the banner, toolbar, choice boxes and the list's header), then the
  // second with Shift+Down.
  ProgramOutput({"xdotool", "mousemove", "--window", window, "77", "176", "click", "1"});
  ProgramOutput({"xdotool", "key", "shift+Down"});
  // The E-mail menu of the menu bar, then its first item.
  ProgramOutput({"xdotool", "mousemove", "--window", window, "142", "9", "click", "1"});
  ProgramOutput({"xdotool", "sleep", "0.5", "key", "Down", "Return"});

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }, 10000));
  // Restored captures are listed in name order.
  EXPECT_EQ(FileText(record), "--attach\n" + quorel + "/my pic2.png\n--attach\n" + quorel + "/pic1.png\n");
  EXPECT_EQ(FileText(quorel + "/attach.dat"), quorel + "/my pic2.png\r\n" + quorel + "/pic1.png\r\n");
  EXPECT_EQ(FileText(quorel + "/defmail.dat"), "0\r\n");
}

}  // namespace
