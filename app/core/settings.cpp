#include "app/core/settings.h"

#include <sys/stat.h>

#include <cerrno>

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

// The fields that index tables, with the number of entries of their table.
struct IndexField {
  int32_t TConfigRecord::*field;
  int32_t count;
};
constexpr IndexField kIndexFields[] = {
    {&TConfigRecord::CaptureMode, 13},
    {&TConfigRecord::PrintMode, 3},
    {&TConfigRecord::CaptureFormat, 7},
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
  const TConfigRecord defaults;
  for (const IndexField& f : kIndexFields)
    if (rec.*f.field < 0 || rec.*f.field >= f.count) rec.*f.field = defaults.*f.field;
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
