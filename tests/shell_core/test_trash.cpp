// Moving into the user's trash: files/ and info/ made when missing, the info file file managers read,
// free names for a second object of one name, and an object that stays when there is no trash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "shell/core/trash.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

TEST(Trash, ObjectsAreRenamedIntoFilesWithAnInfoFileAndFreeNames) {
  TTempDir tmp;
  const std::string data = tmp.File("home/.local/share");  // not there yet
  TScopedEnv env("XDG_DATA_HOME", data.c_str());
  EXPECT_EQ(HomeTrashFolder(), data + "/Trash");
  fs::create_directories(tmp.File("work/folder"));
  const std::string name = "caf\xe9 #1.txt";
  WriteFileBytes(tmp.File("work/" + name), "first");
  WriteFileBytes(tmp.File("work/folder/inside"), "x");

  TTrashResult r = MoveToTrash(tmp.File("work/" + name));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.trashedAs, data + "/Trash/files/" + name);
  EXPECT_EQ(ReadFileBytes(r.trashedAs), "first");
  EXPECT_FALSE(fs::exists(tmp.File("work/" + name)));
  const std::string info = ReadFileBytes(data + "/Trash/info/" + name + ".trashinfo");
  const std::regex layout("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m, layout)) << info;
  EXPECT_EQ(m[1].str(), tmp.File("work/caf%E9%20%231.txt"));

  // A second object of the same name, and a folder with what it holds.
  WriteFileBytes(tmp.File("work/" + name), "second");
  r = MoveToTrash(tmp.File("work/" + name));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.trashedAs, data + "/Trash/files/" + name + ".2");
  EXPECT_EQ(ReadFileBytes(r.trashedAs), "second");
  EXPECT_TRUE(fs::exists(data + "/Trash/info/" + name + ".2.trashinfo"));
  r = MoveToTrash(tmp.File("work/folder"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(ReadFileBytes(data + "/Trash/files/folder/inside"), "x");
}

TEST(Trash, WithoutATrashTheObjectStays) {
  TTempDir tmp;
  WriteFileBytes(tmp.File("blocker"), "a file where the trash's parent folder should be");
  TScopedEnv env("XDG_DATA_HOME", tmp.File("blocker").c_str());
  WriteFileBytes(tmp.File("keep.txt"), "keep");
  const TTrashResult r = MoveToTrash(tmp.File("keep.txt"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("Cannot move \"" + tmp.File("keep.txt") + "\" to the trash: No trash folder", 0), 0u)
      << r.error;
  EXPECT_EQ(ReadFileBytes(tmp.File("keep.txt")), "keep");
  EXPECT_EQ(MoveToTrash("relative.txt").error, "Cannot move \"relative.txt\" to the trash: Not an absolute path.");
  EXPECT_FALSE(MoveToTrash(tmp.File("missing")).ok);
}

}  // namespace
