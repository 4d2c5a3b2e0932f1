// Paths through Qt: a path goes to Qt only when Qt gives back the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/dialogs.h"
#include "framework/qt/qtpaths.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

TEST(QtPaths, OnlyPathsQtGivesBackTheSameGoToQt) {
  struct Case {
    const char* path;
    bool held;
    const char* nearest;  // the nearest folder Qt can hold
  };
  const Case cases[] = {
      {"/home/user/Pictures", true, "/home/user/Pictures"},
      {"/home/us\xc3\xa9r/Bilder \xe2\x82\xac", true, "/home/us\xc3\xa9r/Bilder \xe2\x82\xac"},
      {"/tmp/t \xff", false, "/tmp"},
      {"/tmp/t \xff/", false, "/tmp"},
      {"/tmp/a\xc3/b/c", false, "/tmp"},  // a cut sequence
      {"/tmp/a/\xed\xa0\x80/c", false, "/tmp/a"},  // an encoded surrogate
      {"/tmp/a/\xc0\xaf", false, "/tmp/a"},  // an overlong "/"
      {"/\xff", false, "/"},
      {"", true, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<QString> held = QtPath(c.path);
    EXPECT_EQ(held.has_value(), c.held);
    if (held) {
      EXPECT_EQ(PathBytes(*held), c.path);
    }
    if (*c.path) {
      EXPECT_EQ(NearestQtFolder(c.path), c.nearest);
    }
  }
  EXPECT_EQ(CannotShowText("/tmp/x", true), "The folder \"/tmp/x\" cannot be shown: its name is not valid UTF-8.");
  EXPECT_EQ(CannotShowText("/tmp/x", false), "The file \"/tmp/x\" cannot be shown: its name is not valid UTF-8.");
}

// A dialog opens in the folder asked for when Qt can hold it; else in the nearest one above that Qt
// can hold, after a warning that names both.
TEST(QtPaths, ADialogFolderQtCannotHoldIsNamed) {
  TScriptedMessages messages;
  EXPECT_EQ(PathBytes(DialogFolder("/tmp/caf\xc3\xa9")), "/tmp/caf\xc3\xa9");
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(PathBytes(DialogFolder("/tmp/home \xff/Pictures")), "/tmp");
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "The folder \"/tmp/home \xff/Pictures\" cannot be shown: its name is not valid "
                                         "UTF-8. The dialog opens in \"/tmp\".");
  EXPECT_EQ(messages.Requests()[0].caption, "Warning");
  EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtWarning);
}

TEST(QtPaths, TheFoldersQtCannotHoldAreFound) {
  namespace fs = std::filesystem;
  TTempDir dir;
  for (const char* folder : {"plain", "caf\xc3\xa9", "b \xff", "a \xfe", "a \xfe/inner"}) fs::create_directories(dir.File(folder));
  std::ofstream(dir.File("file \xff")) << "x";
  fs::create_symlink(dir.File("b \xff"), dir.File("link \xff"));
  EXPECT_EQ(FoldersQtCannotHold(dir.path), (std::vector<std::string>{"a \xfe", "b \xff", "link \xff"}));
  EXPECT_EQ(FoldersQtCannotHold(dir.path + "/"), (std::vector<std::string>{"a \xfe", "b \xff", "link \xff"}));
  EXPECT_TRUE(FoldersQtCannotHold(dir.File("nowhere")).empty());
}

}  // namespace
}  // namespace quorel
