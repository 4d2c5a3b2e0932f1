#pragma once
// Opening the image editor on one capture-list entry, for the main window and the thumbnails viewer:
// the editor gets the main viewer's picture and a host bound to that entry, runs modally, and the caller
// then shows the entry's file again. The host follows the entry through the list (a capture taken while
// the editor is open moves rows, not the entry); when the entry is removed the editor no longer writes
// into the list.
//
// The services that other parts of the program provide (the link database and its note editor, the
// office paste, batch conversion) reach the host through TEditorHostHooks, which their install
// functions fill in; an unset hook answers as the standalone editor does.
#include <functional>
#include <string>
#include <vector>

#include "editor/core/editorhost.h"

namespace quorel {

class TCaptureList;
class TMainWindowServices;
class TfrmMain;

struct TEditorHostHooks {
  std::function<int(const std::string& path)> confirmOverwriteLinked;
  std::function<void(std::vector<std::string>& lines)> editNote;
  std::function<bool(const std::string& path, const std::string& url, const std::vector<std::string>& lines)> updateLink;
  std::function<void(const std::string& path, const std::string& url, const std::vector<std::string>& lines)> addLink;
  std::function<int()> insertIntoDocument;
  std::function<int()> insertIntoPresentation;
  std::function<void(TfrmEditor& editor)> openBatchConversion;
};
// The hooks every editor host uses from now on.
TEditorHostHooks& EditorHostHooks();

// The editor's host over one entry of the capture list.
class TCaptureEntryHost : public TEditorHost {
public:
  TCaptureEntryHost(TCaptureList& list, int index);
  ~TCaptureEntryHost() override;
  TCaptureEntryHost(const TCaptureEntryHost&) = delete;
  TCaptureEntryHost& operator=(const TCaptureEntryHost&) = delete;

  // The entry's index now; -1 once it was removed.
  int Index() const { return index_; }

  bool HasEntry() const override { return index_ >= 0; }
  std::string EntryPath() const override;
  std::string EntryUrl() const override;
  void SetEntryPath(const std::string& path) override;
  void MarkEntrySaved(const std::string& path, bool setSavedIcon) override;
  bool IsCaptureListFile(const std::string& path) const override;
  int ConfirmOverwriteLinked(const std::string& path) override;
  void EditNote(std::vector<std::string>& lines) override;
  bool UpdateLink(const std::string& path, const std::string& url, const std::vector<std::string>& lines) override;
  void AddLink(const std::string& path, const std::string& url, const std::vector<std::string>& lines) override;
  int InsertClipboardIntoDocument() override;
  int InsertClipboardIntoPresentation() override;
  bool HasBatchConversion() const override;
  void OpenBatchConversion(TfrmEditor& editor) override;

private:
  TCaptureList& list_;
  int index_;
  int subscription_;
};

// Opens the editor modally on entry Index with the main viewer's picture (the main window and the
// thumbnails viewer alike). Returns the entry's index afterwards (-1 when it was removed meanwhile); the
// main window then shows the entry's file again itself, the thumbnails viewer reloads its cell.
int OpenEditorOnEntry(TMainWindowServices& services, int index);

}  // namespace quorel
