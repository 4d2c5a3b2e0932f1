#pragma once
// The settings record "quorel.cfg" in the work folder: sixteen signed 32-bit little-endian integers,
// 64 bytes, no header. Every user reads the file at the moment it needs a value (ReadSettings,
// GetSettingField), and every writer replaces the whole file.
//
// Bad input never stops a caller: ReadSettings never raises. A missing file is replaced by the
// defaults; a short file gives every whole field it holds and the defaults for the rest; a file that
// cannot be read, or is not a plain file, gives the defaults and is left alone. It may still hold the
// user's own choices, so it is never replaced by a change made meanwhile: such a change is kept in
// memory for the run (every reading gives it, on top of the defaults, or of the file's own choices once
// the file can be read again), the first one says that it cannot be saved and why, and they all go
// into the file with the first save that can be made. Every field is checked
// against its range as it is read: each yes/no field is 0 or 1, each choice lies inside its list, and a
// value outside takes the field's default (a key index above Z reads as Z). So a record as read has one
// meaning for every user, the dialog, the hotkey registration and the capture road alike, and a
// damaged record can never leave the user hotkey without a modifier it did not ask for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorel {

struct TConfigRecord {
  int32_t CaptureMode = 0;         // index into CaptureModeNames()
  int32_t PrintMode = 0;           // 0 print and capture, 1 print only, 2 capture only
  int32_t PrintSize = 1;           // 1 normal size (WYSIWYG), 2 stretch to the page
  int32_t Grayscale = 0;           // 1: every capture becomes grey
  int32_t Negative = 0;            // 1: every capture's colours are inverted
  int32_t CaptureFormat = 0;       // index into CaptureFormatNames()
  int32_t StartMinimized = 0;      // 1: start minimised
  int32_t StartWithWindows = 0;    // 1: the autostart entry exists
  int32_t IncludeMouseCursor = 0;  // 1: the mouse pointer is painted into captures
  int32_t ConfirmUnsaved = 1;      // 1: ask before leaving with unsaved captures
  int32_t UseExternalEditor = 0;   // 1: images open in the program named in "editor.dat"
  int32_t HotkeyCtrl = 1;          // the user hotkey's modifiers (only the value 1 counts)
  int32_t HotkeyAlt = 1;
  int32_t HotkeyShift = 0;
  int32_t HotkeyKey = 27;          // 0..11 F1..F12, 12..37 A..Z (27 = P)
  int32_t NoMinimizeToTray = 0;    // 1: minimise to the taskbar, not to the notification area

  bool operator==(const TConfigRecord&) const = default;
};

inline constexpr size_t kConfigRecordFields = 16;
inline constexpr size_t kConfigRecordSize = kConfigRecordFields * 4;
inline constexpr const char kSettingsFile[] = "quorel.cfg";

// The fields in file order, so that code can walk the record by field number.
inline constexpr std::array<int32_t TConfigRecord::*, kConfigRecordFields> kConfigRecordFieldList = {
    &TConfigRecord::CaptureMode,       &TConfigRecord::PrintMode,         &TConfigRecord::PrintSize,
    &TConfigRecord::Grayscale,         &TConfigRecord::Negative,          &TConfigRecord::CaptureFormat,
    &TConfigRecord::StartMinimized,    &TConfigRecord::StartWithWindows,  &TConfigRecord::IncludeMouseCursor,
    &TConfigRecord::ConfirmUnsaved,    &TConfigRecord::UseExternalEditor, &TConfigRecord::HotkeyCtrl,
    &TConfigRecord::HotkeyAlt,         &TConfigRecord::HotkeyShift,       &TConfigRecord::HotkeyKey,
    &TConfigRecord::NoMinimizeToTray,
};

// The texts of the choices, index = field value: the thirteen capture modes (the main window's mode box
// and the settings dialog), the three print modes and the seven capture formats.
const std::array<const char*, 13>& CaptureModeNames();
const std::array<const char*, 3>& PrintModeNames();
const std::array<const char*, 7>& CaptureFormatNames();

// The record's 64 bytes, and the record read from the first Size bytes of Data by the rules above (a
// short buffer gives the defaults from the first missing or cut field on, every field is checked).
std::array<uint8_t, kConfigRecordSize> EncodeConfigRecord(const TConfigRecord& rec);
TConfigRecord DecodeConfigRecord(const uint8_t* data, size_t size);

// The work folder's "quorel.cfg" read afresh; never raises (see above). A missing file is written
// with the defaults first (a failure to write it is ignored: the defaults are used anyway).
TConfigRecord ReadSettings();
// Replaces "quorel.cfg" through a temporary file and rename. Raises EFCreateError naming the path and
// the reason (the work folder cannot be made, a full disk); the old file then stays whole. While the
// file cannot be read nothing is written: the fields in which Rec differs from what ReadSettings gives
// are kept for the run, and the first such change shows a "Warning" naming the file and the cause.
void WriteSettings(const TConfigRecord& rec);
// WriteSettings of the default record, with the changes kept for the run (above) in it.
void WriteDefaultSettings();
// Makes sure "quorel.cfg" can be kept: writes the defaults when nothing is there. "" when the record is
// a regular file (or a link to one) afterwards; otherwise the warning that says why the settings cannot
// be kept (a folder, a pipe or a device of that name, a link that leads nowhere, a folder that cannot
// be written, a record the user may not read), and the path is left as it is: every reading then gives
// the defaults with the changes made in this run.
std::string EnsureSettingsFile();

// One field read afresh: 1 CaptureMode, 2 PrintMode, 3 PrintSize, 4 Grayscale, 5 Negative,
// 6 CaptureFormat, 7 StartMinimized, 8 StartWithWindows, 9 IncludeMouseCursor; any other Index gives
// ConfirmUnsaved.
int32_t GetSettingField(int index);

// The user hotkey of a record, as the hotkey registration needs it.
struct TCaptureHotkey {
  bool ctrl = false;   // HotkeyCtrl = 1
  bool alt = false;    // HotkeyAlt = 1
  bool shift = false;  // HotkeyShift = 1
  unsigned modifiers = 0;  // the same as a sum: 2 Ctrl, 1 Alt, 4 Shift
  int virtualKey = 90;     // 112..123 for F1..F12, 65..90 for A..Z
  std::string keyName;     // "F1".."F12", "A".."Z" (also the X key symbol's name)

  // A key without any modifier is no combination: grabbing a bare letter or function key would take
  // it from every other program, so such a hotkey is never registered (Print Screen still captures).
  bool Registrable() const { return modifiers != 0; }

  bool operator==(const TCaptureHotkey&) const = default;
};
TCaptureHotkey CaptureHotkey(const TConfigRecord& rec);
// The 38 key texts of the settings dialog's key box, index = HotkeyKey: "F1".."F12", "A".."Z".
const std::array<const char*, 38>& HotkeyKeyNames();

}  // namespace quorel
