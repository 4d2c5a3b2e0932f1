#pragma once
// The shell's commands on items for the explorer views: the context menu (our own QMenu over the
// entries of shell/core/contextmenu.h), InvokeVerb to run a command without the menu, and the work
// behind the verbs: opening through the desktop launcher, Cut and Copy onto the clipboard, Paste and
// drops through the file operations with a progress window, Delete into the trash, Properties.
//
// Every question and error goes through the message seam (framework/dialogs.h), so tests answer them.
// Programs are never started directly: "open" hands a file to the desktop launcher. Delete never
// deletes outright; it moves into the user's trash. Every change is posted to the change hub
// (PostFileChange). GUI thread only.
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/contextmenu.h"
#include "shell/core/filetransfer.h"
#include "shell/core/shellnamespace.h"

class QMenu;
class QMimeData;
class QWidget;

namespace quorel {

// Called before a command runs (After false; clearing Proceed cancels it) and after it ran (After true).
using TShellCommandEvent = std::function<void(const std::string& verb, bool after, bool& proceed)>;

// The items a command works on: relative lists under the absolute list Folder; no items means the
// folder itself (a right click on a view's empty space).
struct TShellItems {
  const TShellNamespace* ns = nullptr;
  TItemIdList folder;
  std::vector<TItemIdList> items;
};

struct TShellCommandOptions {
  TGXETVOptions options = 0;
  std::function<void()> renameAction;  // starts the in-place edit of the one item
  TShellCommandEvent commandEvent;
};

// The file-system paths of the items (those that have one).
std::vector<std::string> ItemPaths(const TShellItems& items);
// What the menu depends on, read from the namespace and the clipboard.
TContextMenuState ContextMenuStateOf(const TShellItems& items, const TShellCommandOptions& options);
// A popup menu of the entries: each action carries its verb as data and its status tip; the default
// entry is bold. Owned by Parent.
QMenu* MakeContextMenu(QWidget* parent, const std::vector<TContextMenuEntry>& entries);

// Shows the context menu at ScreenPoint and runs the chosen command (the rename entry calls the
// rename action instead). Returns the verb chosen, or "" when the menu was closed or had no entries.
std::string ShellContextMenu(QWidget* owner, const QPoint& screenPoint, const TShellItems& items,
                             const TShellCommandOptions& options);
// Runs a command by its verb without a menu; true when it was carried out.
bool InvokeVerb(QWidget* owner, const std::string& verb, const TShellItems& items,
                const TShellCommandOptions& options);

// Cut and Copy: the paths as text/uri-list, text/plain and x-special/gnome-copied-files.
QMimeData* MakeClipboardData(const std::vector<std::string>& paths, bool cut);
void PutFilesOnClipboard(const std::vector<std::string>& paths, bool cut);
bool ClipboardHasFiles();
// Paste: copies the clipboard's files into TargetFolder, or moves them when they were cut (the
// clipboard is then cleared). True when everything went through.
bool PasteFiles(QWidget* owner, const std::string& targetFolder);
// Runs a file operation with a progress window that can cancel, and reports its failures in one
// "Error" box.
TFileOperationResult RunFileOperationWithProgress(QWidget* owner, TFileOperationKind kind,
                                                  const std::vector<std::string>& sources,
                                                  const std::string& targetFolder);
// Moves Paths into the user's trash (shell/core/trash.h) after the "Confirmation" question; true when
// all went.
bool TrashFiles(const std::vector<std::string>& paths);

}  // namespace quorel
