#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/userfolders.h"
#include "support/testdirs.h"

using namespace quorel;

TEST(UserFolders, XdgHomesFallBackToTheHomeFolderWhenUnsetOrRelative) {
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  {
    TScopedEnv config("XDG_CONFIG_HOME", nullptr);
    TScopedEnv data("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(ConfigHome(), dir.path + "/.config");
    EXPECT_EQ(DataHome(), dir.path + "/.local/share");
    EXPECT_EQ(GetSendToFolder(), dir.path + "/.local/share/quorel/sendto");
  }
  TScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config/");
  TScopedEnv data("XDG_DATA_HOME", "/elsewhere/data");
  EXPECT_EQ(ConfigHome(), "/elsewhere/config");
  EXPECT_EQ(GetSendToFolder(), "/elsewhere/data/quorel/sendto");
}

TEST(UserFolders, NamedFoldersComeFromUserDirsOrTheirFallback) {
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  TScopedEnv config("XDG_CONFIG_HOME", (dir.path + "/cfg").c_str());
  EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), dir.path + "/Desktop") << "no user-dirs.dirs";

  std::filesystem::create_directories(dir.path + "/cfg");
  std::ofstream(dir.path + "/cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                  << "XDG_TEMPLATES_DIR=\"/srv/templates/\"\n"
                                                  << "XDG_MUSIC_DIR=\"relative\"\n";
  EXPECT_EQ(UserDirectory("DESKTOP", "Desktop"), dir.path + "/Schreibtisch");
  EXPECT_EQ(UserDirectory("TEMPLATES", "Templates"), "/srv/templates");
  EXPECT_EQ(UserDirectory("MUSIC", "Music"), dir.path + "/Music") << "a relative value is ignored";
}
