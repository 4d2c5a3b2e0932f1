/*
 * Hosts the editor on one capture-list entry. TCaptureEntryHost follows the entry's index while
 * the list changes and reads and updates its path, URL and saved state. It forwards the remaining
 * editor requests to the shared EditorHostHooks, with a fallback answer when a hook is unset.
 * OpenEditorOnEntry builds a host and makes sure the main view holds the entry's picture. It then
 * runs the editor modally and answers where the entry ended up.
 */
#include "app/editorlauncher.h"

#include <filesystem>

#include "app/core/capturelist.h"
#include "app/mainwindow.h"
#include "app/mainwindowservices.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/windowplace.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

TEditorHostHooks& EditorHostHooks() {
  // One set serves the whole program; a hook left empty makes the host answer its fallback
  // instead.
  static TEditorHostHooks hooks;
  return hooks;
}

TCaptureEntryHost::TCaptureEntryHost(TCaptureList& list, int index)
    : list_(list), index_(index >= 0 && index < list.Count() ? index : -1) {
  // Worked case: at index 4, an entry added at 2 moves it to 5, and a removal at 1 moves it back
  // to 4. Removing the tracked entry itself sets -1, after which later changes are ignored.
  subscription_ = list_.Subscribe([this](TCaptureChange change, int at) {
    if (index_ < 0) return;
    if (change == TCaptureChange::Added && at <= index_) ++index_;
    if (change == TCaptureChange::Removed) {
      if (at == index_) index_ = -1;
      else if (at < index_) --index_;
    }
  });
}

// The subscription's callback holds this, so it must end together with the host.
TCaptureEntryHost::~TCaptureEntryHost() { list_.Unsubscribe(subscription_); }

std::string TCaptureEntryHost::EntryPath() const { return index_ >= 0 ? list_.Entry(index_).path : ""; }
std::string TCaptureEntryHost::EntryUrl() const { return index_ >= 0 ? list_.Entry(index_).url : ""; }

void TCaptureEntryHost::SetEntryPath(const std::string& path) {
  if (index_ >= 0) list_.SetPath(index_, path);
}

void TCaptureEntryHost::MarkEntrySaved(const std::string& path, bool setSavedIcon) {
  if (index_ < 0) return;
  // SetPath runs only when the path differs, so a save under the same name changes no path.
  if (list_.Entry(index_).path != path) list_.SetPath(index_, path);
  if (setSavedIcon) list_.SetSaved(index_, true);
}

bool TCaptureEntryHost::IsCaptureListFile(const std::string& path) const { return list_.IndexOf(path) >= 0; }

int TCaptureEntryHost::ConfirmOverwriteLinked(const std::string& path) {
  const auto& hook = EditorHostHooks().confirmOverwriteLinked;
  return hook ? hook(path) : 1;
}

void TCaptureEntryHost::EditNote(std::vector<std::string>& lines) {
  if (const auto& hook = EditorHostHooks().editNote) hook(lines);
}

bool TCaptureEntryHost::UpdateLink(const std::string& path, const std::string& url,
                                   const std::vector<std::string>& lines) {
  const auto& hook = EditorHostHooks().updateLink;
  return hook ? hook(path, url, lines) : false;
}

void TCaptureEntryHost::AddLink(const std::string& path, const std::string& url, const std::vector<std::string>& lines) {
  if (const auto& hook = EditorHostHooks().addLink) hook(path, url, lines);
}

int TCaptureEntryHost::InsertClipboardIntoDocument() {
  const auto& hook = EditorHostHooks().insertIntoDocument;
  return hook ? hook() : 0;
}

int TCaptureEntryHost::InsertClipboardIntoPresentation() {
  const auto& hook = EditorHostHooks().insertIntoPresentation;
  return hook ? hook() : 0;
}

bool TCaptureEntryHost::HasBatchConversion() const { return bool(EditorHostHooks().openBatchConversion); }

void TCaptureEntryHost::OpenBatchConversion(TfrmEditor& editor) {
  if (const auto& hook = EditorHostHooks().openBatchConversion) hook(editor);
}

int OpenEditorOnEntry(TMainWindowServices& services, int index) {
  TCaptureEntryHost host(services.CaptureList(), index);
  if (!host.HasEntry()) return -1;
  // The view is empty when the entry's file is gone or could not be read: that is said, naming the
  // file, instead of opening the editor on an empty picture.
  if (services.MainImage().Graphic().Empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host.EntryPath(), ec)) {
      MessageDlg(host.EntryPath() + " is missing.", "Error", TMsgDlgType::mtError, mbOK);
      return -1;
    }
    if (!services.ShowImageFile(host.EntryPath())) return -1;
  }
  TfrmEditor editor(host, services.DialogOwner());
  editor.OpenPicture(services.MainImage().Graphic(), host.EntryPath(), true);
  // The window knows of the editor only during the modal session. The pointer is cleared on both
  // the normal and the exception path, before the local editor is destroyed.
  services.SetEditor(&editor);
  CentreOnScreenOf(editor, services.DialogOwner());
  try {
    ShowModal("TfrmEditor", [&] { return ExecModal(editor); }, &editor);
  } catch (...) {
    services.SetEditor(nullptr);
    throw;
  }
  services.SetEditor(nullptr);
  // Answers the index as tracked through any changes made while the editor was open, or -1 when
  // the entry was removed.
  return host.Index();
}

}  // namespace quorel
