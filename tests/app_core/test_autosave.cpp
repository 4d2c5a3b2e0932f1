/*
 * Tests Auto Save, which copies the selected captures of a capture list into a target folder. The
 * AutoSaveTest fixture gives every test a temporary work folder, scripted messages, a list and a
 * front end whose callbacks record each note prompt and progress step. Capture writes a
 * work-folder file whose content is its own name and adds it to the list, selected, so copies can
 * be told apart. The tests check the number AutoSaveRun returns, the paths and saved flags it
 * leaves in the list, the notes and link file it writes, and the errors it reports. A separate
 * test checks IsInsideFolder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/autosave.h"
#include "app/core/capturelist.h"
#include "app/core/linkdb.h"
#include "app_core/filefixtures.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

struct AutoSaveTest : ::testing::Test {
  TTempWorkFolder work;
  TScriptedMessages messages;
  TCaptureList list;
  std::string target;
  std::vector<std::string> asked;
  std::vector<int> progress;
  TAutoSaveFrontEnd frontEnd;
  int answer = 1;
  void SetUp() override {
    target = work.File("Shots");
    std::filesystem::create_directory(target);
    // The comma operator records the path and then returns the answer the test set: 1 for Yes and
    // 3 for No to all.
    frontEnd.askForNote = [this](const std::string& path, int) { return asked.push_back(path), answer; };
    // Whatever the note held becomes the single line "typed", which is later written as
    // "typed\r\n".
    frontEnd.editNote = [](std::vector<std::string>& lines) { lines = {"typed"}; };
    frontEnd.progress = [this](int done) { progress.push_back(done); };
  }
  std::string Capture(const std::string& name, const std::string& url = "") {
    const std::string path = WorkFolderPath(name);
    WriteBytes(path, name);
    list.SetSelected(list.Add(path, url), true);
    return path;
  }
};

}  // namespace

// pic1 and pic2 already exist in the target, so the first capture becomes pic3. The entry already
// inside the folder is left unsaved, and pic7.BMP takes the next free name, pic4.bmp. The count of
// 2 is the copies made, while progress still steps once per selected entry.
TEST_F(AutoSaveTest, CopiesUnderTheNextFreeNameAndSkipsWhatIsAlreadyThere) {
  WriteBytes(target + "/pic1.bmp", "1");
  WriteBytes(target + "/pic2.bmp", "2");
  const std::string first = Capture("pic1.bmp");
  list.SetSelected(list.Add(target + "/pic2.bmp"), true);  // already in the folder
  Capture("pic7.BMP");
  list.Add(WorkFolderPath("unselected.bmp"));
  EXPECT_EQ(AutoSaveRun(list, target, frontEnd), 2);
  EXPECT_EQ(list.Entry(0).path, target + "/pic3.bmp");
  EXPECT_TRUE(list.Entry(0).saved);
  EXPECT_EQ(ReadBytes(target + "/pic3.bmp"), "pic1.bmp");
  EXPECT_TRUE(std::filesystem::exists(first));  // the work folder's file stays
  EXPECT_EQ(list.Entry(1).path, target + "/pic2.bmp");
  EXPECT_FALSE(list.Entry(1).saved);
  EXPECT_EQ(list.Entry(2).path, target + "/pic4.bmp");  // the folder keeps its case, the extension is lower
  EXPECT_EQ(list.Entry(3).path, WorkFolderPath("unselected.bmp"));
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(messages.Requests().empty());
  // No capture had a URL, so no link file is written.
  EXPECT_FALSE(std::filesystem::exists(WorkFolderPath("urlpath.dat")));
}

// No to all on pic1 stops the prompt for pic2 and deletes its stale note, yet urlpath.dat still
// records both pages.
TEST_F(AutoSaveTest, NoToAllAsksOncePerRunAndRemovesEarlierNotes) {
  Capture("pic1.png", "http://a.example/");
  Capture("pic2.png", "http://b.example/");
  WriteBytes(target + "/pic2png.txt", "stale note");
  answer = 3;
  AutoSaveRun(list, target, frontEnd);
  EXPECT_EQ(asked, (std::vector<std::string>{target + "/pic1.png"}));
  EXPECT_FALSE(std::filesystem::exists(target + "/pic2png.txt"));
  const std::vector<TLinkRecord> records = ReadLinkFile(WorkFolderPath("urlpath.dat"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].path, target + "/pic2.png");
  EXPECT_EQ(records[1].url, "http://b.example/");

  // The next run asks again; Yes keeps the typed note.
  asked.clear();
  answer = 1;
  // Only pic3 stays selected, so the second run copies just that capture.
  list.ClearSelection();
  Capture("pic3.png", "http://c.example/");
  AutoSaveRun(list, target, frontEnd);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(ReadBytes(target + "/pic3png.txt"), "typed\r\n");
}

// The missing capture produces one Error message naming it and keeps its path; the run still
// copies the next capture, so it returns 1.
TEST_F(AutoSaveTest, FailedCopyIsReportedAndTheRunGoesOn) {
  list.SetSelected(list.Add(WorkFolderPath("gone.png")), true);
  Capture("pic1.png");
  EXPECT_EQ(AutoSaveRun(list, target, frontEnd), 1);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_NE(messages.Requests()[0].text.find("gone.png"), std::string::npos);
  EXPECT_EQ(list.Entry(0).path, WorkFolderPath("gone.png"));
  EXPECT_EQ(list.Entry(1).path, target + "/pic1.png");
}

// Paths are compared by component after canonicalising. quorel-old is outside quorel despite
// sharing its prefix, while the symlink and ".." resolve to inside. A subfolder that does not
// exist yet counts as inside, and a name that differs only in case does not.
TEST(SaveTargets, InsideFolderByComponentsOfCanonicalPaths) {
  TTempDir dir;
  std::filesystem::create_directories(dir.File("c/quorel/sub"));
  std::filesystem::create_directory(dir.File("c/quorel-old"));
  std::filesystem::create_directory_symlink(dir.File("c/quorel"), dir.File("link"));
  const std::string q = dir.File("c/quorel");
  struct Case {
    std::string path;
    bool inside;
  };
  const Case cases[] = {
      {q, true},
      {q + "/", true},
      {q + "/sub/x.png", true},
      {q + "/new/x.png", true},
      {dir.File("c/quorel-old/x.png"), false},
      {dir.File("link/x.png"), true},
      {dir.File("c/quorel-old/../quorel/x.png"), true},
      {dir.File("c/Quorel/x.png"), false},
      {dir.File("c"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsInsideFolder(c.path, q), c.inside) << c.path;
    // A trailing slash on the folder gives the same answers.
    EXPECT_EQ(IsInsideFolder(c.path, q + "/"), c.inside) << c.path;
  }
}
