/*
 * Checks how user folders are found from the environment and files: HOME and the XDG variables,
 * each set for one scope with TScopedEnv, decide the configuration and data homes, and a
 * user-dirs.dirs file in the configuration home names folders such as the desktop, with a fallback
 * below HOME when it gives nothing usable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "framework/userfolders.h"
#include "support/testdirs.h"

using namespace quorel;

TEST(UserFolders, XdgHomesFallBackToTheHomeFolderWhenUnsetOrRelative) {
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  {
    TScopedEnv config("XDG_CONFIG_HOME", nullptr);
    TScopedEnv data("XDG_DATA_HOME", "relative/path");
    // Unset and relative values alike are ignored, so both homes fall back below HOME.
    EXPECT_EQ(ConfigHome(), dir.path + "/.config");
    EXPECT_EQ(DataHome(), dir.path + "/.local/share");
    EXPECT_EQ(GetSendToFolder(), dir.path + "/.local/share/quorel/sendto");
  }
  TScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config/");
  TScopedEnv data("XDG_DATA_HOME", "/elsewhere/data");
  // A trailing slash in the variable's value is dropped.
  EXPECT_EQ(ConfigHome(), "/elsewhere/config");
  EXPECT_EQ(GetSendToFolder(), "/elsewhere/data/quorel/sendto");
}

TEST(UserFolders, NamedFoldersComeFromUserDirsOrTheirFallback) {
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  TScopedEnv config("XDG_CONFIG_HOME", (dir.path + "/cfg").c_str());
  EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), dir.path + "/Desktop") << "no user-dirs.dirs";

  std::filesystem::create_directories(dir.path + "/cfg");
  // $HOME in a value stands for the home folder and a trailing slash is dropped, as the checks
  // below show.
  std::ofstream(dir.path + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                  << "XDG_TEMPLATES_DIR=\"/srv/templates/\"\n"
                                                  << "XDG_MUSIC_DIR=\"relative\"\n";
  EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), dir.path + "/Schreibtisch");
  EXPECT_EQ(UserDirectory("TEMPLATES", "Templates"), "/srv/templates");
  EXPECT_EQ(UserDirectory("MUSIC", "Music"), dir.path + "/Music") << "a relative value is ignored";
}

// A "user-dirs.dirs" that is no regular file, or larger than any the desktop writes, counts as no file:
// a pipe does not stall the caller, a link to a device is not read without end.
TEST(UserFolders, SpecialUserDirsFilesCountAsNone) {
  namespace fs = std::filesystem;
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  TScopedEnv config("XDG_CONFIG_HOME", (dir.path + "/cfg").c_str());
  fs::create_directories(dir.path + "/cfg");
  const std::string file = dir.path + "/cfg/user-dirs.dirs";
  const std::string line = "XDG_DESKTOP_DIR=\"/srv/desk\"\n";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", file); }},
      {"a folder", [&] { fs::create_directory(file); }},
      {"too large", [&] { std::ofstream(file) << line << std::string(kMaxUserDirsBytes, '#'); }},
  };
  // Each case removes what the previous one made before making its own at the same path.
  for (const auto& c : cases) {
    fs::remove_all(file);
    c.make();
    EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), dir.path + "/Desktop") << c.name;
  }
  fs::remove_all(file);
  // A file of exactly kMaxUserDirsBytes bytes is still read; the too-large case above went over
  // that limit by the line's length.
  std::ofstream(file) << line << std::string(kMaxUserDirsBytes - line.size(), '#');
  EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), "/srv/desk");
  EXPECT_EQ(UserDirectoryFromText("XDG_DESKTOP_DIR=\"$HOME\"", "DESKTOP", "/h"), "/h");
  // $HOME is replaced only as a whole name: followed by a letter it gives no folder.
  EXPECT_EQ(UserDirectoryFromText("XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", "DESKTOP", "/h"), std::nullopt);
}
