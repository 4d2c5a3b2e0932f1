#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "framework/exceptions.h"
#include "framework/workfolder.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}
}  // namespace

TEST(WorkFolder, MadePrivateInsideTheRedirectedTempFolder) {
  TTempWorkFolder temp;
  std::filesystem::remove(temp.path);  // the temporary folder itself is made when missing
  EXPECT_EQ(TempPath(), temp.path + "/");
  EXPECT_EQ(WorkFolderPath("jpeg.cfg"), temp.path + "/quorel/jpeg.cfg");
  EXPECT_EQ(ModeOf(temp.path), 0700u);
  EXPECT_EQ(ModeOf(temp.path + "/quorel"), 0700u);

  // A work folder opened to others is made private again; the user's temporary folder keeps its mode.
  ASSERT_EQ(chmod((temp.path + "/quorel").c_str(), 0755), 0);
  ASSERT_EQ(chmod(temp.path.c_str(), 0755), 0);
  EXPECT_EQ(WorkFolder(), temp.path + "/quorel/");
  EXPECT_EQ(ModeOf(temp.path + "/quorel"), 0700u);
  EXPECT_EQ(ModeOf(temp.path), 0755u);
}

TEST(WorkFolder, RefusedWhenItIsNotTheUsersFolder) {
  TTempWorkFolder temp;
  // A plain file where the folder should be.
  { FILE* f = fopen((temp.path + "/quorel").c_str(), "w"); ASSERT_TRUE(f); fclose(f); }
  EXPECT_THROW(WorkFolder(), Exception);
  std::filesystem::remove(temp.path + "/quorel");

  // A folder that another user made first (only root can set that up).
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ASSERT_EQ(mkdir((temp.path + "/quorel").c_str(), 0777), 0);
  ASSERT_EQ(chown((temp.path + "/quorel").c_str(), 65534, 65534), 0);
  try {
    WorkFolderPath("jpeg.cfg");
    FAIL() << "a folder of another user was accepted";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("another user"), std::string::npos) << e.what();
  }
}

TEST(ConfigFolder, MadePrivateInTheConfigurationHome) {
  TTempWorkFolder temp;  // points XDG_CONFIG_HOME at temp.ConfigHome(), not made yet
  EXPECT_EQ(ConfigFolderPath("temail.dat"), temp.ConfigHome() + "/quorel/temail.dat");
  EXPECT_EQ(ModeOf(temp.ConfigHome()), 0700u);
  EXPECT_EQ(ModeOf(temp.ConfigHome() + "/quorel"), 0700u);
  ASSERT_EQ(chmod((temp.ConfigHome() + "/quorel").c_str(), 0777), 0);
  EXPECT_EQ(ConfigFolder(), temp.ConfigHome() + "/quorel/");
  EXPECT_EQ(ModeOf(temp.ConfigHome() + "/quorel"), 0700u);

  std::filesystem::remove_all(temp.ConfigHome() + "/quorel");
  { FILE* f = fopen((temp.ConfigHome() + "/quorel").c_str(), "w"); ASSERT_TRUE(f); fclose(f); }
  EXPECT_THROW(ConfigFolder(), Exception);
}
