// The settings dialog's rules without its window: choices from a record, and the save into
// "quorel.cfg", "editor.dat" and the autostart entry, with the refusals that keep every file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "app/core/configure.h"
#include "app/core/settings.h"
#include "app_core/filefixtures.h"
#include "framework/dialogs.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const TConfigRecord& rec) {
  const auto b = EncodeConfigRecord(rec);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The value of Key in the desktop entry at Path ("" when absent).
std::string EntryValue(const std::string& path, const std::string& key) {
  const std::string text = ReadBytes(path);
  const std::string prefix = "\n" + key + "=";
  const size_t at = ("\n" + text).find(prefix);
  if (at == std::string::npos) return {};
  const size_t start = at + prefix.size() - 1;
  return text.substr(start, text.find('\n', start) - start);
}

class ConfigureSave : public ::testing::Test {
protected:
  std::string Cfg() const { return work.WorkFile("quorel.cfg"); }
  std::string EditorDat() const { return work.WorkFile("editor.dat"); }

  TTempWorkFolder work;
  TScriptedMessages script;
  const std::string program = "/opt/quorel tools/bin/quorel";
};

}  // namespace

TEST(ConfigureChoices, SwitchesCountAsTheRecordsReadersTestThem) {
  TConfigRecord rec;  // defaults: Ctrl and Alt, key P, WYSIWYG, confirm on exit
  TConfigureChoices c = ChoicesFromRecord(rec, "");
  EXPECT_TRUE(c.ctrl && c.alt && !c.shift);
  EXPECT_EQ(c.keyIndex, 27);
  EXPECT_TRUE(c.wysiwyg && c.confirmUnsaved && !c.useEditor);
  EXPECT_TRUE(KeyBoxEnabled(c));

  // A stored record of odd values reads with each field in its range, and the dialog then shows what
  // the hotkey registration and the capture road use: a value outside takes its default, a key past Z
  // shows Z.
  rec.Grayscale = 2;
  rec.HotkeyCtrl = 2;
  rec.HotkeyAlt = 0;
  rec.HotkeyShift = -1;
  rec.Negative = 1;
  rec.StartMinimized = -1;
  rec.IncludeMouseCursor = 2;
  rec.ConfirmUnsaved = -1;
  rec.UseExternalEditor = 1;
  rec.HotkeyKey = 38;
  rec.PrintSize = 2;
  const auto bytes = EncodeConfigRecord(rec);
  const TConfigRecord read = DecodeConfigRecord(bytes.data(), bytes.size());
  c = ChoicesFromRecord(read, "/usr/bin/gimp");
  const TCaptureHotkey key = CaptureHotkey(read);
  EXPECT_TRUE(c.ctrl && key.ctrl);
  EXPECT_TRUE(!c.alt && !key.alt);
  EXPECT_TRUE(!c.shift && !key.shift);
  EXPECT_EQ(c.keyIndex, 37);
  EXPECT_EQ(HotkeyKeyNames()[37], key.keyName);
  EXPECT_TRUE(c.negative && c.useEditor && c.confirmUnsaved);
  EXPECT_FALSE(c.grayscale || c.startMinimized || c.mouseCursor);
  EXPECT_FALSE(c.wysiwyg);
  EXPECT_EQ(c.editorPath, "/usr/bin/gimp");

  c.ctrl = c.alt = c.shift = false;
  EXPECT_FALSE(KeyBoxEnabled(c));
}

TEST_F(ConfigureSave, AFreshWorkFolderGetsTheDefaultRecordFirst) {
  ASSERT_FALSE(fs::exists(Cfg()));
  EXPECT_EQ(LoadConfigureChoices(), ChoicesFromRecord(TConfigRecord{}, ""));
  EXPECT_EQ(ReadBytes(Cfg()), Bytes(TConfigRecord{}));
}

TEST_F(ConfigureSave, ShownFieldsAreWrittenAndTheMainWindowsFieldsPassThrough) {
  TConfigRecord stored;
  stored.CaptureMode = 12;
  stored.PrintMode = 2;
  stored.CaptureFormat = 6;
  WriteSettings(stored);

  TConfigureChoices c = LoadConfigureChoices();
  c.wysiwyg = false;
  c.ctrl = c.alt = c.shift = false;  // the key box is disabled, its index is still saved
  c.keyIndex = 3;
  c.grayscale = c.negative = c.mouseCursor = c.startMinimized = c.noMinimizeToTray = true;
  c.confirmUnsaved = false;
  c.useEditor = true;
  c.editorPath = "/usr/bin/my editor";
  ASSERT_TRUE(SaveConfigureChoices(c, program));
  EXPECT_TRUE(script.Requests().empty());

  TConfigRecord want = stored;
  want.PrintSize = 2;
  want.Grayscale = want.Negative = want.IncludeMouseCursor = want.StartMinimized = want.NoMinimizeToTray = 1;
  want.ConfirmUnsaved = 0;
  want.UseExternalEditor = 1;
  want.HotkeyCtrl = want.HotkeyAlt = want.HotkeyShift = 0;
  want.HotkeyKey = 3;
  EXPECT_EQ(ReadBytes(Cfg()), Bytes(want));
  EXPECT_EQ(ReadBytes(EditorDat()), "/usr/bin/my editor\r\n");
  EXPECT_EQ(LoadConfigureChoices(), c);

  // Unchecking the editor keeps "editor.dat"; a stored key past Z shows as Z and is saved as Z.
  want.HotkeyKey = 40;
  WriteSettings(want);
  c = LoadConfigureChoices();
  EXPECT_EQ(c.keyIndex, 37);
  c.useEditor = false;
  ASSERT_TRUE(SaveConfigureChoices(c, program));
  EXPECT_EQ(ReadSettings().UseExternalEditor, 0);
  EXPECT_EQ(ReadBytes(Cfg()).substr(56, 4), std::string("\x25\0\0\0", 4));
  EXPECT_EQ(ReadBytes(EditorDat()), "/usr/bin/my editor\r\n");
}

TEST_F(ConfigureSave, ABlankEditorPathIsRefusedBeforeAnythingIsWrittenOrMade) {
  TConfigRecord stored;
  stored.Grayscale = 1;
  WriteSettings(stored);
  WriteBytes(EditorDat(), "/usr/bin/old\r\n");
  const std::string cfg = ReadBytes(Cfg());

  TConfigureChoices c = LoadConfigureChoices();
  c.grayscale = false;
  c.startWithSession = true;
  c.useEditor = true;
  c.editorPath.clear();
  EXPECT_FALSE(SaveConfigureChoices(c, program));

  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, "Image Editor Path cannot be blank.");
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_EQ(script.Requests()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(ReadBytes(Cfg()), cfg);
  EXPECT_EQ(ReadBytes(EditorDat()), "/usr/bin/old\r\n");
  EXPECT_FALSE(fs::exists(AutostartEntryPath()));
}

TEST_F(ConfigureSave, ARecordThatCannotBeWrittenIsReportedAndTheOldOneStaysWhole) {
  TConfigRecord stored;
  stored.Negative = 1;
  WriteSettings(stored);
  const std::string cfg = ReadBytes(Cfg());
  TConfigureChoices c = LoadConfigureChoices();
  c.negative = false;

  // A file-size limit below the record's 64 bytes makes its write fail (also for root).
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 32;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveConfigureChoices(c, program);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_NE(script.Requests()[0].text.find("quorel.cfg"), std::string::npos) << script.Requests()[0].text;
  EXPECT_EQ(ReadBytes(Cfg()), cfg);
}

// Whichever step fails (the record, the autostart entry, "editor.dat"), the failure is said and what
// the earlier steps changed is undone: the record, the autostart entry and the editor file stay as
// they were, so a later start never finds one saying what the others do not.
TEST_F(ConfigureSave, AStepThatFailsUndoesTheStepsBeforeIt) {
  const struct {
    const char* name;
    std::function<void(const TTempWorkFolder&)> breakStep;
  } cases[] = {
      {"the record cannot be written", [](const TTempWorkFolder&) {}},
      {"the autostart entry cannot be made",
       [](const TTempWorkFolder& w) {
         fs::create_directories(w.ConfigHome());
         WriteBytes(w.ConfigHome() + "/autostart", "a file where the folder should be");
       }},
      {"editor.dat cannot be written",
       [](const TTempWorkFolder& w) { fs::create_directories(w.WorkFile("editor.dat") + "/in the way"); }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    TTempWorkFolder fresh;
    TScriptedMessages messages;
    TConfigRecord stored;
    stored.Negative = 1;
    WriteSettings(stored);
    const std::string cfg = ReadBytes(fresh.WorkFile("quorel.cfg"));
    TConfigureChoices c = LoadConfigureChoices();
    c.negative = false;
    c.startWithSession = true;
    c.useEditor = true;
    c.editorPath = "/usr/bin/new editor";
    cases[i].breakStep(fresh);
    bool saved = true;
    if (i == 0) {
      TFileSizeLimit full(32);  // less than the record's 64 bytes
      saved = SaveConfigureChoices(c, program);
    } else {
      saved = SaveConfigureChoices(c, program);
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].caption, "Error");
    EXPECT_EQ(ReadBytes(fresh.WorkFile("quorel.cfg")), cfg);
    EXPECT_FALSE(fs::is_regular_file(AutostartEntryPath()));
    EXPECT_FALSE(fs::is_regular_file(fresh.WorkFile("editor.dat")));
  }
}

TEST_F(ConfigureSave, TheAutostartEntryStartsTheProgramAndGoesAwayWhenUnchecked) {
  const std::string entry = work.ConfigHome() + "/autostart/quorel.desktop";
  EXPECT_EQ(AutostartEntryPath(), entry);

  // Unchecking when no entry was ever made is no error.
  TConfigureChoices c = LoadConfigureChoices();
  ASSERT_TRUE(SaveConfigureChoices(c, program));
  EXPECT_FALSE(fs::exists(entry));

  c.startWithSession = true;
  ASSERT_TRUE(SaveConfigureChoices(c, program));
  EXPECT_EQ(ReadSettings().StartWithWindows, 1);
  ASSERT_TRUE(fs::is_regular_file(entry));
  if (HaveProgram("desktop-file-validate")) {
    std::string out, err;
    EXPECT_EQ(RunProgram({"desktop-file-validate", entry}, &out, &err), 0) << out << err << ReadBytes(entry);
  }
  // The one argument, quoted because the path holds a blank.
  EXPECT_EQ(EntryValue(entry, "Exec"), "\"" + program + "\"");
  EXPECT_EQ(EntryValue(entry, "Name"), "Quorel");
  EXPECT_EQ(EntryValue(entry, "Path"), "/opt/quorel tools/bin");
  EXPECT_EQ(EntryValue(entry, "Icon"), program);

  c.startWithSession = false;
  ASSERT_TRUE(SaveConfigureChoices(c, program));
  EXPECT_EQ(ReadSettings().StartWithWindows, 0);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(script.Requests().empty());
}
