#include "app/core/configure.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "app/core/choicefiles.h"
#include "app/core/shelllinks.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/workfolder.h"

namespace quorel {

TConfigureChoices ChoicesFromRecord(const TConfigRecord& rec, const std::string& editorPath) {
  TConfigureChoices c;
  c.wysiwyg = rec.PrintSize == 1;
  c.ctrl = rec.HotkeyCtrl == 1;
  c.alt = rec.HotkeyAlt == 1;
  c.shift = rec.HotkeyShift == 1;
  const int keys = static_cast<int>(HotkeyKeyNames().size());
  c.keyIndex = rec.HotkeyKey >= 0 && rec.HotkeyKey < keys ? rec.HotkeyKey : -1;
  c.grayscale = rec.Grayscale == 1;
  c.negative = rec.Negative == 1;
  c.mouseCursor = rec.IncludeMouseCursor == 1;
  c.startMinimized = rec.StartMinimized == 1;
  c.startWithSession = rec.StartWithWindows == 1;
  c.confirmUnsaved = rec.ConfirmUnsaved == 1;
  c.noMinimizeToTray = rec.NoMinimizeToTray == 1;
  c.useEditor = rec.UseExternalEditor == 1;
  c.editorPath = editorPath;
  return c;
}

TConfigureChoices LoadConfigureChoices() {
  // ReadSettings writes the defaults itself when the record is missing.
  const TConfigRecord rec = ReadSettings();
  return ChoicesFromRecord(rec, ReadFirstLine(WorkFolderPath(kEditorFile)).value_or(""));
}

std::string AutostartEntryPath() {
  return GetShellFolder(kShellFolderStartup) + "/" + kAutostartEntryName;
}

namespace {

int32_t Flag(bool on) { return on ? 1 : 0; }

void ApplyAutostart(bool on, const std::string& programPath) {
  const std::string entry = AutostartEntryPath();
  if (on) {
    const std::string folder = std::filesystem::path(programPath).parent_path().string();
    CreateShellLink(entry, programPath, {}, folder, "Quorel", true, programPath, 0, false, 0, 1);
  } else {
    std::error_code ignored;  // a missing entry is no error
    std::filesystem::remove(entry, ignored);
  }
}

}  // namespace

bool SaveConfigureChoices(const TConfigureChoices& c, const std::string& programPath) {
  // Checked before anything is written, so the dialog can stay open with every change in it.
  if (c.useEditor && c.editorPath.empty()) {
    MessageDlg("Image Editor Path cannot be blank.", "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The steps taken so far, undone in reverse when a later one fails: what is stored never disagrees
  // with the record.
  std::vector<std::function<void()>> undo;
  try {
    const TConfigRecord stored = ReadSettings();
    TConfigRecord rec = stored;
    rec.PrintSize = c.wysiwyg ? 1 : 2;
    rec.Grayscale = Flag(c.grayscale);
    rec.Negative = Flag(c.negative);
    rec.StartMinimized = Flag(c.startMinimized);
    rec.StartWithWindows = Flag(c.startWithSession);
    rec.IncludeMouseCursor = Flag(c.mouseCursor);
    rec.ConfirmUnsaved = Flag(c.confirmUnsaved);
    rec.UseExternalEditor = Flag(c.useEditor);
    rec.HotkeyCtrl = Flag(c.ctrl);
    rec.HotkeyAlt = Flag(c.alt);
    rec.HotkeyShift = Flag(c.shift);
    // A stored key the box cannot show stays as stored until the user picks one.
    if (c.keyIndex >= 0) rec.HotkeyKey = c.keyIndex;
    rec.NoMinimizeToTray = Flag(c.noMinimizeToTray);
    // The record first: when it cannot be written nothing else has changed.
    WriteSettings(rec);
    undo.push_back([stored] { WriteSettings(stored); });
    std::error_code ec;
    const bool hadEntry = std::filesystem::exists(std::filesystem::symlink_status(AutostartEntryPath(), ec));
    ApplyAutostart(c.startWithSession, programPath);
    undo.push_back([hadEntry, programPath] { ApplyAutostart(hadEntry, programPath); });
    if (c.useEditor) WriteLine(WorkFolderPath(kEditorFile), c.editorPath);
    return true;
  } catch (const std::exception& e) {
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
      try {
        (*step)();
      } catch (const std::exception&) {
        // The failure below is told; the undo did what it could.
      }
    }
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
}

}  // namespace quorel
