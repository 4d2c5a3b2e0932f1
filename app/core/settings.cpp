#include "app/core/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/core/choicefiles.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr int kVkF1 = 112;
constexpr int kVkA = 65;
constexpr int kFunctionKeys = 12;
constexpr int kLastLetterIndex = 36;  // "Y": every value outside 0..36 is "Z"
constexpr int32_t kKeyZ = 37;          // a stored key of 37 or more

// The values each field may hold, in file order; a stored value outside them reads as the default.
struct FieldRange {
  int32_t min, max;
};
constexpr FieldRange kFieldRanges[kConfigRecordFields] = {
    {0, 12},     // CaptureMode: the thirteen capture modes
    {0, 2},      // PrintMode
    {1, 2},      // PrintSize: 1 normal size, 2 stretched to the page
    {0, 1},      // Grayscale
    {0, 1},      // Negative
    {0, 6},      // CaptureFormat: the seven formats
    {0, 1},      // StartMinimized
    {0, 1},      // StartWithWindows
    {0, 1},      // IncludeMouseCursor
    {0, 1},      // ConfirmUnsaved
    {0, 1},      // UseExternalEditor
    {0, 1},      // HotkeyCtrl
    {0, 1},      // HotkeyAlt
    {0, 1},      // HotkeyShift
    {0, kKeyZ},  // HotkeyKey: F1..F12, A..Z (above Z reads as Z)
    {0, 1},      // NoMinimizeToTray
};

}  // namespace

const std::array<const char*, 13>& CaptureModeNames() {
  static const std::array<const char*, 13> names = {
      "Full Screen",
      "Active Window",
      "Active Window Client Area",
      "Mouse Selected Region",
      "User-Defined Rectangle",
      "User-Defined Rectangle With Repeat",
      "User-Defined Circle",
      "User-Defined Circle With Repeat",
      "Full DOS Screen: Text As Graphic",
      "Full DOS Screen: Text As Text File",
      "Full DOS Screen: Graphics Only",
      "Zoom Capture",
      "ZadIzeredud",
  };
  return names;
}

const std::array<const char*, 3>& PrintModeNames() {
  static const std::array<const char*, 3> names = {"Print and Capture", "Print Only", "Capture Only"};
  return names;
}

const std::array<const char*, 7>& CaptureFormatNames() {
  static const std::array<const char*, 7> names = {"BMP", "GIF", "JPEG", "PCX", "PNG", "TGA", "TIFF"};
  return names;
}

std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const TConfigRecord& rec) {
  std::array<uint8_t, kConfigRecordSize> bytes{};
  for (size_t i = 0; i < kConfigRecordFields; ++i) {
    const auto v = static_cast<uint32_t>(rec.*kConfigRecordFieldList[i]);
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  return bytes;
}

TConfigRecord DecodeConfigRecord(const uint8_t* data, size_t size) {
  TConfigRecord rec;
  for (size_t i = 0; i < kConfigRecordFields && (i + 1) * 4 <= size; ++i) {
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(data[i * 4 + b]) << (8 * b);
    rec.*kConfigRecordFieldList[i] = static_cast<int32_t>(v);
  }
  // Any key past Z has always meant Z; everything else outside its range is damage.
  if (rec.HotkeyKey > kKeyZ) rec.HotkeyKey = kKeyZ;
  const TConfigRecord defaults;
  for (size_t i = 0; i < kConfigRecordFields; ++i) {
    int32_t& value = rec.*kConfigRecordFieldList[i];
    if (value < kFieldRanges[i].min || value > kFieldRanges[i].max) value = defaults.*kConfigRecordFieldList[i];
  }
  return rec;
}

namespace {

// What a look at "quorel.cfg" found: the record as read, nothing there, or a file that cannot be read
// (Cause says why: the system's reason, or what stands there instead of a file).
struct TRecordLook {
  enum { Read, Missing, Unreadable } state = Missing;
  TConfigRecord rec;
  std::string cause;
  bool notAFile = false;  // a folder, a pipe, a link that leads nowhere: nothing a program could read
};

TRecordLook LookAtRecord(const std::string& path) {
  TRecordLook look;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return look;
    look.state = TRecordLook::Unreadable;
    look.cause = std::strerror(errno);
    look.notAFile = true;
    return look;
  }
  TPlainReadFailure failure;
  const std::optional<std::string> data = ReadPlainFileHead(path, kConfigRecordSize, &failure);
  if (data) {
    look.state = TRecordLook::Read;
    look.rec = DecodeConfigRecord(reinterpret_cast<const uint8_t*>(data->data()), data->size());
    return look;
  }
  look.state = TRecordLook::Unreadable;
  // ENOENT after lstat found the name: the link is there, what it names is not.
  look.notAFile = failure.error == 0 || failure.error == ENOENT;
  look.cause = failure.error == ENOENT ? "it is a link that leads nowhere"
               : failure.error != 0    ? std::strerror(failure.error)
               : failure.folder        ? "it is a folder"
                                       : "it is not a regular file";
  return look;
}

// The choices made in this run that could not be saved because the record could not be read: they
// hold for the run on top of whatever the record gives (the defaults while it cannot be read, the
// file's own choices once it can be read again), and go into the file with the next save that works.
// Kept per record path, so another work folder starts with none.
struct THeldChoices {
  std::string path;
  uint32_t fields = 0;  // bit i: field i holds Values' value
  TConfigRecord values;
  bool told = false;    // the user was told that changes cannot be saved
};
std::mutex heldLock;
THeldChoices held;

TConfigRecord WithHeldChoices(const std::string& path, TConfigRecord rec) {
  const std::lock_guard<std::mutex> lock(heldLock);
  if (held.path != path) return rec;
  for (size_t i = 0; i < kConfigRecordFields; ++i)
    if (held.fields & (1u << i)) rec.*kConfigRecordFieldList[i] = held.values.*kConfigRecordFieldList[i];
  return rec;
}

// The record written to Path: every held choice is in the file now.
void Saved(const std::string& path) {
  const std::lock_guard<std::mutex> lock(heldLock);
  if (held.path == path) held.fields = 0;
}

void ReplaceRecordFile(const std::string& path, const TConfigRecord& rec) {
  const std::array<uint8_t, kConfigRecordSize> bytes = EncodeConfigRecord(rec);
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Saved(path);
}

// Keeps the fields in which Rec differs from Current for the run. The text to show when this is the
// first change that could not be saved, else "".
std::string Hold(const std::string& path, const TConfigRecord& current, const TConfigRecord& rec,
                 const std::string& cause) {
  const std::lock_guard<std::mutex> lock(heldLock);
  if (held.path != path) {
    held = THeldChoices{};
    held.path = path;
  }
  for (size_t i = 0; i < kConfigRecordFields; ++i) {
    const auto field = kConfigRecordFieldList[i];
    if (rec.*field == current.*field) continue;
    held.fields |= 1u << i;
    held.values.*field = rec.*field;
  }
  if (held.told) return {};
  held.told = true;
  return "The change cannot be saved in \"" + path + "\": Quorel cannot read its settings there (" + cause +
         "), and saving would replace them. The change holds until Quorel ends.";
}

}  // namespace

TConfigRecord ReadSettings() {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const std::exception&) {
    return {};  // no work folder: nothing can be read, and the defaults are what a fresh start has
  }
  const TRecordLook look = LookAtRecord(path);
  const TConfigRecord rec = WithHeldChoices(path, look.rec);
  if (look.state == TRecordLook::Missing) {
    try {
      ReplaceRecordFile(path, rec);
    } catch (const std::exception&) {
      // The record serves this reading; the next one tries to write it again.
    }
  }
  return rec;
}

void WriteSettings(const TConfigRecord& rec) {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const Exception& e) {
    throw EFCreateError(Format("Cannot create file \"%s\". %s", kSettingsFile, e.what()));
  }
  // A record that cannot be read may still hold the user's own choices: it is never replaced unasked.
  const TRecordLook look = LookAtRecord(path);
  if (look.state == TRecordLook::Unreadable) {
    const std::string note = Hold(path, WithHeldChoices(path, look.rec), rec, look.cause);
    if (!note.empty()) MessageDlg(note, "Warning", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  ReplaceRecordFile(path, rec);
}

void WriteDefaultSettings() {
  // A fresh record keeps the changes held for this run.
  TConfigRecord rec;
  try {
    rec = WithHeldChoices(WorkFolderPath(kSettingsFile), rec);
  } catch (const std::exception&) {
    // No work folder: WriteSettings says so.
  }
  WriteSettings(rec);
}

std::string EnsureSettingsFile() {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const std::exception& e) {
    return e.what();
  }
  const TRecordLook look = LookAtRecord(path);
  if (look.state == TRecordLook::Missing) {
    try {
      ReplaceRecordFile(path, WithHeldChoices(path, look.rec));
      return {};
    } catch (const std::exception& e) {
      return "Quorel cannot keep its settings in \"" + path + "\": " + e.what() + ". It runs with the default settings.";
    }
  }
  if (look.state == TRecordLook::Read) return {};
  // Said before the first change: such a change holds for the run and is not written over the file.
  return "Quorel cannot " + std::string(look.notAFile ? "keep its settings in" : "read its settings from") + " \"" +
         path + "\": " + look.cause + ". It runs with the default settings.";
}

int32_t GetSettingField(int index) {
  const TConfigRecord rec = ReadSettings();
  if (index < 1 || index > 9) return rec.ConfirmUnsaved;
  return rec.*kConfigRecordFieldList[static_cast<size_t>(index - 1)];
}

TCaptureHotkey CaptureHotkey(const TConfigRecord& rec) {
  TCaptureHotkey key;
  key.ctrl = rec.HotkeyCtrl == 1;
  key.alt = rec.HotkeyAlt == 1;
  key.shift = rec.HotkeyShift == 1;
  key.modifiers = (key.ctrl ? 2u : 0u) | (key.alt ? 1u : 0u) | (key.shift ? 4u : 0u);
  const int32_t k = rec.HotkeyKey;
  if (k >= 0 && k < kFunctionKeys) {
    key.virtualKey = kVkF1 + k;
    key.keyName = "F" + std::to_string(k + 1);
  } else {
    const int letter = k >= kFunctionKeys && k <= kLastLetterIndex ? k - kFunctionKeys : 25;
    key.virtualKey = kVkA + letter;
    key.keyName = std::string(1, static_cast<char>('A' + letter));
  }
  return key;
}

const std::array<const char*, 38>& HotkeyKeyNames() {
  static const std::array<const char*, 38> names = {
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "A",
      "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",   "L",   "M",   "N",
      "O",  "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",   "Y",   "Z",
  };
  return names;
}

}  // namespace quorel
