#include "app/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/choicefiles.h"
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

TConfigRecord ReadSettings() {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const std::exception&) {
    return {};  // no work folder: nothing can be read, and the defaults are what a fresh start has
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      try {
        WriteDefaultSettings();
      } catch (const std::exception&) {
        // The defaults serve this reading; the next one tries to write them again.
      }
    }
    return {};
  }
  const std::optional<std::string> data = ReadPlainFileHead(path, kConfigRecordSize);
  if (!data) return {};
  return DecodeConfigRecord(reinterpret_cast<const uint8_t*>(data->data()), data->size());
}

void WriteSettings(const TConfigRecord& rec) {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const Exception& e) {
    throw EFCreateError(Format("Cannot create file \"%s\". %s", kSettingsFile, e.what()));
  }
  const std::array<uint8_t, kConfigRecordSize> bytes = EncodeConfigRecord(rec);
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WriteDefaultSettings() { WriteSettings(TConfigRecord{}); }

std::string EnsureSettingsFile() {
  std::string path;
  try {
    path = WorkFolderPath(kSettingsFile);
  } catch (const std::exception& e) {
    return e.what();
  }
  auto warning = [&](const std::string& why) {
    return "Quorel cannot keep its settings in \"" + path + "\": " + why + ". It runs with the default settings.";
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return warning(std::strerror(errno));
    try {
      WriteDefaultSettings();
      return {};
    } catch (const std::exception& e) {
      return warning(e.what());
    }
  }
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return warning("it is a link that leads nowhere");
  if (!S_ISREG(st.st_mode)) return warning(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
  // A record the user may not read gives the defaults at every reading, and the next stored choice
  // replaces the choices in it: said before either happens.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return "Quorel cannot read its settings from \"" + path + "\": " + std::strerror(errno) +
           ". It runs with the default settings.";
  ::close(fd);
  return {};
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
