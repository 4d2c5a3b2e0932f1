#pragma once
// What the image editor needs from the program that opens it. The editor lives below the capture
// application, so it never reaches for the capture list or the main window itself: the opener hands it
// a TEditorHost bound to the one capture-list entry it opened (not to whichever row is selected, since
// a capture taken meanwhile moves the selection). This base host has no capture list: it answers "no
// entry", reports the office programs missing and offers no batch conversion (the standalone tool's host
// adds batch conversion).
// The editor decides when to ask and in which order; the host only answers and records.
#include <string>
#include <vector>

namespace quorel {

class TfrmEditor;

class TEditorHost {
public:
  virtual ~TEditorHost() = default;

  // The editor was opened on a capture-list entry that still exists.
  virtual bool HasEntry() const { return false; }
  // The entry's file and source address ("" when it did not come from a web page).
  virtual std::string EntryPath() const { return ""; }
  virtual std::string EntryUrl() const { return ""; }
  // Save As gave the entry a new file: its path and its name column become Path's.
  virtual void SetEntryPath(const std::string& /*path*/) {}
  // The entry's file was written: its name column shows Path's name and, with SetSavedIcon, its first
  // column the saved-capture icon.
  virtual void MarkEntrySaved(const std::string& /*path*/, bool /*setSavedIcon*/) {}
  // Path is the file of an entry of the capture list (compared exactly).
  virtual bool IsCaptureListFile(const std::string& /*path*/) const { return false; }

  // Before replacing Path: 0 when the user declined to overwrite a picture that has a link record
  // (which is otherwise deleted with its note), any other value to go on.
  virtual int ConfirmOverwriteLinked(const std::string& /*path*/) { return 1; }
  // The note editor: fills Lines or leaves them empty.
  virtual void EditNote(std::vector<std::string>& /*lines*/) {}
  // The link database: UpdateLink answers false when Path has no record, AddLink then makes one.
  virtual bool UpdateLink(const std::string& /*path*/, const std::string& /*url*/,
                          const std::vector<std::string>& /*lines*/) { return false; }
  virtual void AddLink(const std::string& /*path*/, const std::string& /*url*/,
                       const std::vector<std::string>& /*lines*/) {}

  // Pastes the clipboard's picture into the word processor or the presentation program; 0 when the
  // program is not there.
  virtual int InsertClipboardIntoDocument() { return 0; }
  virtual int InsertClipboardIntoPresentation() { return 0; }

  // Batch conversion, which works on the editor's viewer while it runs.
  virtual bool HasBatchConversion() const { return false; }
  virtual void OpenBatchConversion(TfrmEditor& /*editor*/) {}
};

}  // namespace quorel
