#pragma once
// The settings dialog's rules without its window: which choices the dialog shows for a stored record,
// which of its controls are enabled, and the save that turns its choices into "quorel.cfg", the
// external-editor file "editor.dat" and the autostart entry that starts the program with the session.
//
// The capture mode, print mode and capture format are set from the main window, not here: a save reads
// the record afresh and keeps those fields (and any other the dialog does not show) as stored.
#include <string>

#include "app/core/settings.h"

namespace quorel {

// What the dialog's controls hold.
struct TConfigureChoices {
  bool wysiwyg = true;        // "Normal Image Size (WYSIWYG)", else "Stretch Image To Full Page"
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  int keyIndex = -1;          // index into HotkeyKeyNames(); -1 when the stored key is none of them
  bool grayscale = false;
  bool negative = false;
  bool mouseCursor = false;
  bool startMinimized = false;
  bool startWithSession = false;
  bool confirmUnsaved = false;
  bool noMinimizeToTray = false;
  bool useEditor = false;
  std::string editorPath;

  bool operator==(const TConfigureChoices&) const = default;
};

// The choices shown for Rec (a record as read, every field in its range): a switch is on when its field
// is 1, as for every other reader; EditorPath is the first line of "editor.dat" (empty when it has none).
TConfigureChoices ChoicesFromRecord(const TConfigRecord& rec, const std::string& editorPath);
// The dialog's choices for the stored record and "editor.dat"; a missing record is written with the
// defaults first.
TConfigureChoices LoadConfigureChoices();

// The key box is usable while any modifier is checked.
inline bool KeyBoxEnabled(const TConfigureChoices& c) { return c.ctrl || c.alt || c.shift; }
// Said when choices without any modifier are saved: a key alone is never taken from other programs.
inline constexpr const char kNoCombinationNote[] =
    "No Control, Alt or Shift key is ticked, so there is no key combination: only Print Screen captures.";

// The autostart entry's file name in the autostart folder.
inline constexpr const char kAutostartEntryName[] = "quorel.desktop";
// Its full path: the autostart folder (GetShellFolder(kShellFolderStartup)) + "/" + the name.
std::string AutostartEntryPath();

// Saves Choices. A checked external editor without a path shows "Image Editor Path cannot be blank."
// ("Error") before anything is written or made. Otherwise, in this order: the record is read afresh,
// its shown fields set and written; the autostart entry is made (target ProgramPath, no arguments,
// working folder the program's folder, "Quorel", the program as its icon) or deleted (a missing entry
// is no error); "editor.dat" is rewritten when the editor is used. A step that fails shows its reason
// ("Error") and stops, and the steps before it are undone: the record and the autostart entry stay as
// they were. True when everything was written.
bool SaveConfigureChoices(const TConfigureChoices& choices, const std::string& programPath);

}  // namespace quorel
