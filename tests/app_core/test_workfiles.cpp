/*
 * Tests the work-folder helpers: which entries count as plain user files, which names are kept
 * settings files, listing leftover captures, whether unsaved files remain, and sorting folder
 * entries. The fixture fills temp.path + "/quorel/" before each test. HasUnsavedFiles takes no
 * folder, and the tests expect it to look at this one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/workfiles.h"
#include "app_core/filefixtures.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

// The work folder of the scans: captures in both cases, a text file, hidden, read-only, linked and
// folder entries with image names, kept settings files in capitals, and the scratch files.
struct WorkFolderFixture : ::testing::Test {
  TTempWorkFolder temp;
  // The trailing slash is deliberate; the first test also checks the same folder written without
  // it.
  std::string folder = temp.path + "/quorel/";

  void SetUp() override {
    std::filesystem::create_directories(folder);
    for (const char* name : {"pic1.bmp", "PIC2.BMP", "pic1.txt", ".pic3.bmp", "pic4.bmp", "Pic7.png", "pic7.png",
                             "QUOREL.CFG", "maillog", "tmppath.dat"})
      WriteBytes(folder + name, "x");
    // A read-only capture must not count as plain.
    chmod((folder + "pic4.bmp").c_str(), 0444);
    // A symbolic link is not plain even though it points at a plain file.
    std::filesystem::create_symlink(folder + "pic1.bmp", folder + "pic5.bmp");
    std::filesystem::create_directory(folder + "pic6.bmp");
  }
  void Remove(const char* name) { std::filesystem::remove(folder + name); }
};

}  // namespace

TEST_F(WorkFolderFixture, PlainFilesAreTheUsersWritableVisibleRegularFiles) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"pic1.bmp", true},   {"PIC2.BMP", true},   {"pic1.txt", true},  {".pic3.bmp", false},
      {"pic4.bmp", false},  {"pic5.bmp", false},  {"pic6.bmp", false}, {"QUOREL.CFG", true},
      {"maillog", true},    {"tmppath.dat", true}, {"missing.bmp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainUserFile(folder, c.name), c.plain) << c.name;
    // Both folder spellings must give the same answer.
    EXPECT_EQ(IsPlainUserFile(temp.path + "/quorel", c.name), c.plain) << c.name << " (folder without slash)";
  }
  // Only the settings names are kept: QUOREL.CFG and dospath.dat, but not maillog or the scratch
  // file tmppath.dat.
  EXPECT_TRUE(IsKeptWorkFile("QUOREL.CFG"));
  EXPECT_TRUE(IsKeptWorkFile("dospath.dat"));
  EXPECT_FALSE(IsKeptWorkFile("maillog"));
  EXPECT_FALSE(IsKeptWorkFile("tmppath.dat"));
}

TEST_F(WorkFolderFixture, LeftoverCapturesAreListedWithTheirCaseInNameOrder) {
  std::vector<std::string> list = {"already there"};
  // Results are appended after the existing entry. Only plain .bmp and .png captures are listed;
  // the text file, hidden, read-only, linked and folder entries are not. The order ignores case,
  // with Pic7 before pic7.
  EXPECT_TRUE(ListTempImages(list));
  EXPECT_EQ(list, (std::vector<std::string>{"already there", folder + "pic1.bmp", folder + "PIC2.BMP",
                                            folder + "Pic7.png", folder + "pic7.png"}));

  for (const char* name : {"pic1.bmp", "PIC2.BMP", "Pic7.png", "pic7.png"}) Remove(name);
  list.clear();
  // With no captures left, the call returns false and adds nothing.
  EXPECT_FALSE(ListTempImages(list));
  EXPECT_TRUE(list.empty());
}

TEST_F(WorkFolderFixture, UnsavedFilesAreCapturesAndScratchFilesButNotKeptOrSparedOnes) {
  EXPECT_TRUE(HasUnsavedFiles());
  for (const char* name : {"pic1.bmp", "PIC2.BMP", "pic1.txt", "Pic7.png", "pic7.png"}) Remove(name);
  // QUOREL.CFG and maillog remain plain files, yet they do not make the folder unsaved.
  EXPECT_TRUE(HasUnsavedFiles()) << "tmppath.dat is a scratch file";
  Remove("tmppath.dat");
  // Left: a hidden, a read-only, a linked and a folder capture, the record in capitals and "maillog".
  EXPECT_FALSE(HasUnsavedFiles());
}

TEST(WorkFiles, FolderEntriesSortCaseInsensitivelyThenBytewise) {
  TTempDir dir;
  for (const char* name : {"b", "B", "a", "A", "ab", "\xC3\xA9t\xC3\xA9"}) WriteBytes(dir.File(name), "");
  // Names equal when case is ignored fall back to byte order, so "A" comes before "a". The name
  // starting with a byte above 0x7F sorts after every ASCII name.
  EXPECT_EQ(SortedFolderEntries(dir.path),
            (std::vector<std::string>{"A", "a", "ab", "B", "b", "\xC3\xA9t\xC3\xA9"}));
  // A missing folder gives an empty list.
  EXPECT_TRUE(SortedFolderEntries(dir.File("missing")).empty());
}
