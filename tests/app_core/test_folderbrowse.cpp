#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/folderbrowse.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// One pixel per byte: widths are easy to read in the cases below.
int Bytes(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

TEST(FolderBrowse, AnExistingFolderGivesWayToDotsFromItsLeadingNames) {
  TTempDir dir;
  const std::string deep = dir.path + "/alpha/beta/gamma/name";
  fs::create_directories(deep);
  // Fits: unchanged; the trailing "/" of a preset selection does not count as a name.
  EXPECT_EQ(FitStatusLine(deep, Bytes(deep), Bytes), deep);
  EXPECT_EQ(FitStatusLine(deep, 0, Bytes), "/.../name");
  EXPECT_EQ(FitStatusLine(deep + "/", 0, Bytes), "/.../name");
  EXPECT_EQ(FitStatusLine(deep, Bytes("/.../gamma/name"), Bytes), "/.../gamma/name");
  EXPECT_EQ(FitStatusLine(deep, Bytes("/.../beta/gamma/name"), Bytes), "/.../beta/gamma/name");
}

TEST(FolderBrowse, OtherTextLosesWholeCharactersAtItsEnd) {
  struct Case {
    std::string text;
    int width;
    std::string fitted;
  } cases[] = {
      {"Choose a folder", 100, "Choose a folder"},
      {"Choose a folder", 9, "Choose..."},
      {"/no/such/folder/here", 10, "/no/suc..."},   // not a folder: cut like any text
      {"abc\xC3\xA9xyz", 7, "abc..."},                // "é" is two bytes and goes whole
      {"abc", 0, "..."},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FitStatusLine(c.text, c.width, Bytes), c.fitted) << c.text;
}

TEST(FolderBrowse, PresetSelectionGainsASlashAndTheChosenFolderLosesIt) {
  TTempDir dir;
  EXPECT_EQ(PresetSelection(dir.path), dir.path + "/");
  EXPECT_EQ(PresetSelection(dir.path + "/"), dir.path + "/");
  EXPECT_EQ(PresetSelection(dir.path + "/missing"), dir.path + "/missing");
  EXPECT_EQ(PresetSelection("/"), "/");
  EXPECT_EQ(ChosenFolder(dir.path + "/"), dir.path);
  EXPECT_EQ(ChosenFolder("/"), "/");
  EXPECT_EQ(ChosenFolder("//"), "/");
}

TEST(FolderBrowse, RootsMapToTheUsersFoldersOrTheWholeFileSystem) {
  TTempDir dir;
  TScopedEnv home("HOME", dir.path.c_str());
  TScopedEnv config("XDG_CONFIG_HOME", (dir.path + "/config").c_str());
  TScopedEnv data("XDG_DATA_HOME", (dir.path + "/data").c_str());
  fs::create_directories(dir.path + "/config/autostart");
  fs::create_directories(dir.path + "/Templates");
  EXPECT_EQ(RootFolder(TRootID::idPersonal), dir.path);
  EXPECT_EQ(RootFolder(TRootID::idStartup), dir.path + "/config/autostart");
  EXPECT_EQ(RootFolder(TRootID::idTemplates), dir.path + "/Templates");
  EXPECT_EQ(RootFolder(TRootID::idAppData), dir.path + "/config");
  // No such folder on this desktop (yet), or no folder at all: the whole file system.
  for (TRootID root : {TRootID::idSendTo, TRootID::idFonts, TRootID::idDesktop, TRootID::idDesktopExpanded,
                       TRootID::idDrives, TRootID::idControlPanel, TRootID::idPrinters, TRootID::idNetwork})
    EXPECT_EQ(RootFolder(root), "/") << static_cast<int>(root);
}
