#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app_core/filefixtures.h"
#include "framework/exceptions.h"
#include "framework/dialogs.h"
#include "support/fulldisk.h"
#include "support/permissions.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string Bytes(const TConfigRecord& rec) {
  const auto b = EncodeConfigRecord(rec);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A record whose every field differs from its default (and stays within the checked ranges).
TConfigRecord Custom() {
  TConfigRecord r;
  r.CaptureMode = 12;
  r.PrintMode = 2;
  r.PrintSize = 2;
  r.Grayscale = 1;
  r.Negative = 1;
  r.CaptureFormat = 6;
  r.StartMinimized = 1;
  r.StartWithWindows = 1;
  r.IncludeMouseCursor = 1;
  r.ConfirmUnsaved = 0;
  r.UseExternalEditor = 1;
  r.HotkeyCtrl = 0;
  r.HotkeyAlt = 0;
  r.HotkeyShift = 1;
  r.HotkeyKey = 3;
  r.NoMinimizeToTray = 1;
  return r;
}

// Custom() with the fields from First on taken from the defaults.
TConfigRecord CustomUpTo(size_t first) {
  TConfigRecord r = Custom();
  const TConfigRecord d;
  for (size_t i = first; i < kConfigRecordFields; ++i) r.*kConfigRecordFieldList[i] = d.*kConfigRecordFieldList[i];
  return r;
}

}  // namespace

TEST(SettingsRecord, DefaultsAreWrittenByteForByteWhenTheFileIsMissing) {
  TTempWorkFolder temp;
  const std::string expected =
      "00000000" "00000000" "01000000" "00000000" "00000000" "00000000" "00000000" "00000000"
      "00000000" "01000000" "00000000" "01000000" "01000000" "00000000" "1b000000" "00000000";
  EXPECT_EQ(Hex(Bytes(TConfigRecord{})), expected);

  EXPECT_EQ(ReadSettings(), TConfigRecord{});
  EXPECT_EQ(Hex(ReadBytes(temp.WorkFile("quorel.cfg"))), expected);

  WriteSettings(Custom());
  WriteDefaultSettings();
  EXPECT_EQ(Hex(ReadBytes(temp.WorkFile("quorel.cfg"))), expected);
}

TEST(SettingsRecord, FieldsAreLittleEndianSignedAndSurviveAWriteAndRead) {
  TTempWorkFolder temp;
  TConfigRecord r = Custom();
  r.PrintSize = -2;
  r.HotkeyKey = 0x12345678;
  r.Grayscale = -1;
  WriteSettings(r);
  const std::string bytes = ReadBytes(temp.WorkFile("quorel.cfg"));
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(Hex(bytes.substr(8, 4)), "feffffff");
  EXPECT_EQ(Hex(bytes.substr(56, 4)), "78563412");
  // Read back, the values outside their ranges take their defaults, the key Z.
  TConfigRecord read = r;
  read.PrintSize = 1;
  read.HotkeyKey = 37;
  read.Grayscale = 0;
  EXPECT_EQ(ReadSettings(), read);
  WriteSettings(Custom());
  EXPECT_EQ(ReadSettings(), Custom());
}

// Every field is checked against its range as it is read: a value outside takes the field's default,
// a value inside is kept, and a key index past Z reads as Z. So a record of garbage can never make the
// program start hidden, skip the exit question or hold a key without a modifier it was not given.
TEST(SettingsRecord, EveryFieldOutsideItsRangeTakesItsDefault) {
  struct Range {
    const char* field;
    std::vector<int32_t> kept, defaulted;
  };
  const Range ranges[kConfigRecordFields] = {
      {"CaptureMode", {0, 12}, {-1, 13, INT32_MIN}},
      {"PrintMode", {0, 2}, {-1, 3, INT32_MAX}},
      {"PrintSize", {1, 2}, {0, 3, -2}},
      {"Grayscale", {0, 1}, {2, -1, 0x01010101}},
      {"Negative", {0, 1}, {2, -1}},
      {"CaptureFormat", {0, 6}, {-1, 7}},
      {"StartMinimized", {0, 1}, {2, -1, 256}},
      {"StartWithWindows", {0, 1}, {2, -1}},
      {"IncludeMouseCursor", {0, 1}, {2, -1}},
      {"ConfirmUnsaved", {0, 1}, {2, -1, 0x100}},
      {"UseExternalEditor", {0, 1}, {2, -1}},
      {"HotkeyCtrl", {0, 1}, {2, -1, 0x7a7a7a7a}},
      {"HotkeyAlt", {0, 1}, {2, -1}},
      {"HotkeyShift", {0, 1}, {2, -1}},
      {"HotkeyKey", {0, 36, 37}, {-1, INT32_MIN}},
      {"NoMinimizeToTray", {0, 1}, {2, -1}},
  };
  const TConfigRecord defaults;
  for (size_t i = 0; i < kConfigRecordFields; ++i) {
    const auto field = kConfigRecordFieldList[i];
    auto decode = [&](int32_t value) {
      TConfigRecord r;
      r.*field = value;
      const auto bytes = EncodeConfigRecord(r);
      return DecodeConfigRecord(bytes.data(), bytes.size()).*field;
    };
    for (int32_t v : ranges[i].kept) EXPECT_EQ(decode(v), v) << ranges[i].field << " " << v;
    for (int32_t v : ranges[i].defaulted) EXPECT_EQ(decode(v), defaults.*field) << ranges[i].field << " " << v;
  }
  for (int32_t key : {38, 1000, INT32_MAX}) {
    TConfigRecord r;
    r.HotkeyKey = key;
    const auto bytes = EncodeConfigRecord(r);
    EXPECT_EQ(DecodeConfigRecord(bytes.data(), bytes.size()).HotkeyKey, 37) << key;
  }

  // 64 bytes of one repeated value: every field is in range afterwards, and the user hotkey keeps a
  // modifier (all zeros is a record with none ticked, whose combination is never registered).
  for (int byte = 0; byte < 256; ++byte) {
    const std::string garbage(64, static_cast<char>(byte));
    const TConfigRecord r = DecodeConfigRecord(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size());
    const auto bytes = EncodeConfigRecord(r);
    EXPECT_EQ(DecodeConfigRecord(bytes.data(), bytes.size()), r) << byte;
    EXPECT_EQ(CaptureHotkey(r).Registrable(), byte != 0) << byte;
  }
}

struct DamagedCase {
  const char* name;
  std::string content;  // bytes of "quorel.cfg"; "<missing>" or "<folder>" for those
  TConfigRecord expected;
};

TEST(SettingsRecord, DamagedFilesGiveDefaultsFieldByFieldAndNeverRaise) {
  const std::string custom = Bytes(Custom());
  TConfigRecord outOfRange = Custom();
  outOfRange.CaptureMode = 13;
  outOfRange.PrintMode = -1;
  outOfRange.CaptureFormat = 7;
  outOfRange.PrintSize = 5;
  outOfRange.HotkeyKey = 1000;
  outOfRange.Grayscale = 7;
  TConfigRecord repaired = outOfRange;
  repaired.CaptureMode = 0;
  repaired.PrintMode = 0;
  repaired.CaptureFormat = 0;
  repaired.PrintSize = 1;
  repaired.HotkeyKey = 37;  // Z
  repaired.Grayscale = 0;
  TConfigRecord lowIndexes = Custom();
  lowIndexes.CaptureMode = -5;
  lowIndexes.CaptureFormat = INT32_MIN;
  TConfigRecord lowRepaired = lowIndexes;
  lowRepaired.CaptureMode = 0;
  lowRepaired.CaptureFormat = 0;

  const DamagedCase cases[] = {
      {"missing", "<missing>", TConfigRecord{}},
      {"empty", "", TConfigRecord{}},
      {"30 bytes: seven whole fields, the eighth cut", custom.substr(0, 30), CustomUpTo(7)},
      {"62 bytes: the last field cut", custom.substr(0, 62), CustomUpTo(15)},
      {"100 bytes: the first 64 count", custom + std::string(36, '\x7f'), Custom()},
      {"indexes out of range", Bytes(outOfRange), repaired},
      {"negative indexes", Bytes(lowIndexes), lowRepaired},
      {"a folder named quorel.cfg", "<folder>", TConfigRecord{}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempWorkFolder temp;
    const std::string path = temp.WorkFile("quorel.cfg");
    std::filesystem::create_directories(temp.path + "/quorel");
    if (c.content == "<folder>") std::filesystem::create_directory(path);
    else if (c.content != "<missing>") WriteBytes(path, c.content);

    TConfigRecord got;
    EXPECT_NO_THROW(got = ReadSettings());
    EXPECT_EQ(got, c.expected);
    if (c.content == "<folder>") {
      EXPECT_TRUE(IsFolder(path)) << "the folder is left alone";
    } else if (c.content == "<missing>") {
      EXPECT_EQ(ReadBytes(path), Bytes(TConfigRecord{})) << "the defaults are written";
    } else {
      EXPECT_EQ(ReadBytes(path), c.content) << "a damaged file is only read";
    }
  }
}

TEST(SettingsRecord, FilesThatCannotBeReadGiveDefaultsWithoutHangingOrWriting) {
  TTempWorkFolder temp;
  std::filesystem::create_directories(temp.path + "/quorel");
  const std::string path = temp.WorkFile("quorel.cfg");

  // A named pipe with no writer would block a plain open for reading.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadSettings(), TConfigRecord{});
  EXPECT_EQ(GetSettingField(6), 0);
  std::filesystem::remove(path);

  // A link to nowhere is left as it is.
  std::filesystem::create_symlink(temp.path + "/nowhere", path);
  EXPECT_EQ(ReadSettings(), TConfigRecord{});
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_FALSE(std::filesystem::exists(temp.path + "/nowhere"));
}

TEST(SettingsRecord, NoWorkFolderStillGivesDefaults) {
  TTempWorkFolder temp;
  WriteBytes(temp.path + "/quorel", "a plain file where the work folder belongs");
  TConfigRecord got;
  EXPECT_NO_THROW(got = ReadSettings());
  EXPECT_EQ(got, TConfigRecord{});
  EXPECT_THROW(WriteSettings(Custom()), EFCreateError);
}

TEST(SettingsRecord, AFailedWriteRaisesWithThePathAndLeavesTheTargetAlone) {
  TTempWorkFolder temp;
  WriteSettings(Custom());
  try {
    const TFileSizeLimit full(16);  // smaller than the record
    WriteSettings(TConfigRecord{});
    FAIL() << "writing on a full disk succeeded";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(temp.WorkFile("quorel.cfg")), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadBytes(temp.WorkFile("quorel.cfg")), Bytes(Custom()));
  // No temporary file is left behind.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(temp.path + "/quorel")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// A record that cannot be read may hold the user's own choices: a change made meanwhile is never written
// over it. The change holds for the run (every reading gives it), the first one says once why it cannot
// be saved, and once the file can be read again its own choices come back with the run's changes on
// top, all saved by the next change.
TEST(SettingsRecord, ARecordThatCannotBeReadIsNeverReplacedAndTheChangeHoldsForTheRun) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;  // makes the record unreadable
    std::function<void(const std::string& path)> mend;  // makes it a readable record of Custom() again
    const char* cause;
  } cases[] = {
      {"mode 000",
       [](const std::string& path) {
         WriteBytes(path, Bytes(Custom()));
         ASSERT_EQ(::chmod(path.c_str(), 0), 0);
       },
       [](const std::string& path) { ::chmod(path.c_str(), 0600); }, "Permission denied"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); },
       [](const std::string& path) {
         std::filesystem::remove_all(path);
         WriteBytes(path, Bytes(Custom()));
       },
       "it is a folder"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       [](const std::string& path) {
         std::filesystem::remove(path);
         WriteBytes(path, Bytes(Custom()));
       },
       "it is not a regular file"},
      {"a link that leads nowhere",
       [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); },
       [](const std::string& path) { WriteBytes(path + ".gone", Bytes(Custom())); },
       "it is a link that leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTempWorkFolder temp;
    std::filesystem::create_directories(temp.path + "/quorel");
    const std::string path = temp.WorkFile("quorel.cfg");
    TScriptedMessages told;
    const TPermissionsHold permissions;  // mode 000 stops root too
    c.make(path);
    const auto kind = std::filesystem::symlink_status(path).type();

    TConfigRecord first = ReadSettings();
    EXPECT_EQ(first, TConfigRecord{});
    first.PrintMode = 2;  // "Capture Only"
    EXPECT_NO_THROW(WriteSettings(first));
    ASSERT_EQ(told.Requests().size(), 1u);
    EXPECT_EQ(told.Requests()[0].caption, "Warning");
    EXPECT_EQ(told.Requests()[0].text, "The change cannot be saved in \"" + path +
                                           "\": Quorel cannot read its settings there (" + c.cause +
                                           "), and saving would replace them. The change holds until Quorel ends.");
    TConfigRecord second = ReadSettings();
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetSettingField(2), 2);
    second.CaptureFormat = 4;
    WriteDefaultSettings();  // as a window does when it finds no record: the changes stay
    WriteSettings(second);
    EXPECT_EQ(told.Requests().size(), 1u) << "said once";
    EXPECT_EQ(ReadSettings(), second);
    EXPECT_EQ(GetSettingField(6), 4);
    // Nothing was written: the same kind of entry, nothing made at a link's end, and a file of mode 000
    // still holds its own record once it can be read (below).
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
    EXPECT_FALSE(std::filesystem::exists(path + ".gone"));
    EXPECT_NE(EnsureSettingsFile(), "");

    // Readable again: the file's own choices, the run's two changes on top; nothing is written until the
    // next change, which saves them all.
    c.mend(path);
    TConfigRecord mended = Custom();
    mended.PrintMode = 2;
    mended.CaptureFormat = 4;
    EXPECT_EQ(ReadSettings(), mended);
    EXPECT_EQ(ReadBytes(path), Bytes(Custom()));
    EXPECT_EQ(EnsureSettingsFile(), "");
    mended.Grayscale = 0;
    WriteSettings(mended);
    EXPECT_EQ(ReadBytes(path), Bytes(mended));
    WriteBytes(path, Bytes(Custom()));  // nothing is held once saved
    EXPECT_EQ(ReadSettings(), Custom());
    EXPECT_EQ(told.Requests().size(), 1u);
  }
}

// A change held while the record could not be read goes into the record written when the file is gone.
TEST(SettingsRecord, AHeldChangeIsWrittenWhenTheRecordIsGone) {
  TTempWorkFolder temp;
  std::filesystem::create_directories(temp.path + "/quorel");
  const std::string path = temp.WorkFile("quorel.cfg");
  TScriptedMessages told;
  std::filesystem::create_directory(path);
  TConfigRecord rec = ReadSettings();
  rec.CaptureMode = 9;
  WriteSettings(rec);
  std::filesystem::remove(path);
  EXPECT_EQ(ReadSettings(), rec);
  EXPECT_EQ(ReadBytes(path), Bytes(rec));
}

TEST(SettingsRecord, GetSettingFieldReadsTheFileAfreshForEachIndex) {
  TTempWorkFolder temp;
  EXPECT_EQ(GetSettingField(3), 1) << "a missing file gives the defaults";
  EXPECT_TRUE(std::filesystem::exists(temp.WorkFile("quorel.cfg")));

  const TConfigRecord r = Custom();
  WriteSettings(r);
  const int32_t expected[12] = {r.ConfirmUnsaved,    r.CaptureMode,    r.PrintMode,        r.PrintSize,
                                r.Grayscale,         r.Negative,       r.CaptureFormat,    r.StartMinimized,
                                r.StartWithWindows,  r.IncludeMouseCursor, r.ConfirmUnsaved, r.ConfirmUnsaved};
  for (int i = 0; i <= 11; ++i) EXPECT_EQ(GetSettingField(i), expected[i]) << "index " << i;

  TConfigRecord changed = r;
  changed.CaptureMode = 4;
  WriteSettings(changed);
  EXPECT_EQ(GetSettingField(1), 4) << "nothing is kept in memory";
}

TEST(SettingsRecord, HotkeyMapping) {
  struct Case {
    int32_t key;
    int vk;
    const char* name;
  };
  const Case cases[] = {{0, 112, "F1"},  {11, 123, "F12"}, {12, 65, "A"},  {27, 80, "P"},
                        {36, 89, "Y"},   {37, 90, "Z"},    {-1, 90, "Z"},  {1000, 90, "Z"}};
  for (const Case& c : cases) {
    TConfigRecord r;
    r.HotkeyKey = c.key;
    const TCaptureHotkey k = CaptureHotkey(r);
    EXPECT_EQ(k.virtualKey, c.vk) << c.key;
    EXPECT_EQ(k.keyName, c.name) << c.key;
    if (c.key >= 0 && c.key < 38) {
      EXPECT_STREQ(HotkeyKeyNames()[static_cast<size_t>(c.key)], c.name);
    }
  }

  TConfigRecord r;  // the defaults: Ctrl+Alt+P
  EXPECT_EQ(CaptureHotkey(r), (TCaptureHotkey{true, true, false, 3, 80, "P"}));
  // Only the value 1 counts as a modifier.
  r.HotkeyCtrl = 2;
  r.HotkeyAlt = 1;
  r.HotkeyShift = 1;
  EXPECT_EQ(CaptureHotkey(r), (TCaptureHotkey{false, true, true, 5, 80, "P"}));
  r.HotkeyCtrl = 1;
  r.HotkeyAlt = -1;
  r.HotkeyShift = 0;
  EXPECT_EQ(CaptureHotkey(r), (TCaptureHotkey{true, false, false, 2, 80, "P"}));
  EXPECT_TRUE(CaptureHotkey(r).Registrable());
  // No modifier: a bare key, which is never registered.
  r.HotkeyCtrl = 0;
  EXPECT_EQ(CaptureHotkey(r), (TCaptureHotkey{false, false, false, 0, 80, "P"}));
  EXPECT_FALSE(CaptureHotkey(r).Registrable());
}

TEST(SettingsRecord, ChoiceTexts) {
  EXPECT_STREQ(CaptureModeNames()[0], "Full Screen");
  EXPECT_STREQ(CaptureModeNames()[9], "Full DOS Screen: Text As Text File");
  EXPECT_STREQ(CaptureModeNames()[12], "ZadIzeredud");
  EXPECT_STREQ(PrintModeNames()[2], "Capture Only");
  EXPECT_STREQ(CaptureFormatNames()[6], "TIFF");
}
