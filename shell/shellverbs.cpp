// The context menu and the commands behind its verbs.
#include "shell/shellverbs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <sys/stat.h>

#include "framework/dialogs.h"
#include "platform/launcher.h"
#include "shell/core/dragdrop.h"
#include "shell/core/shellitems.h"
#include "shell/core/trash.h"

namespace quorel {

namespace {

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// How many failure lines one error box shows.
constexpr size_t kMaxErrorLines = 20;

// Shows nothing for an empty list. Otherwise it shows at most 20 lines, one per error. For
// example, 23 errors show 20 lines followed by "and 3 more.".
void ShowErrors(const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  std::string text;
  for (size_t i = 0; i < errors.size() && i < kMaxErrorLines; ++i) text += (i ? "\n" : "") + errors[i];
  if (errors.size() > kMaxErrorLines) text += "\nand " + std::to_string(errors.size() - kMaxErrorLines) + " more.";
  MessageDlg(text, "Error", TMsgDlgType::mtError, mbOK);
}

// This text is the progress window's title and the first word of its label. A value outside the
// three kinds also gives "Copying".
const char* OperationTitle(TFileOperationKind kind) {
  switch (kind) {
    case TFileOperationKind::Copy: return "Copying";
    case TFileOperationKind::Move: return "Moving";
    case TFileOperationKind::Link: return "Linking";
  }
  return "Copying";
}

// Asks through the message seam, shows progress in a window-modal progress dialog (it appears only
// when the work takes a while), and posts every change to the hub.
class TQtFileOperationHost final : public TFileOperationHost {
public:
  // The progress dialog is created on the first Progress call and deleted with the host. Since the
  // host lives only for one RunFileOperationWithProgress call, the dialog lasts exactly one
  // operation.
  TQtFileOperationHost(QWidget* owner, TFileOperationKind kind) : owner_(owner), kind_(kind) {}
  ~TQtFileOperationHost() override { delete progress_; }

  // Yes and No map to themselves. Cancel, and any other result such as closing the box, gives
  // Cancel.
  TOverwriteAnswer AskOverwrite(const std::string& destination) override {
    switch (MessageDlg(OverwriteQuestion(destination), kOverwriteCaption, TMsgDlgType::mtConfirmation,
                       mbYes | mbNo | mbCancel)) {
      case mrYes: return TOverwriteAnswer::Yes;
      case mrNo: return TOverwriteAnswer::No;
      default: return TOverwriteAnswer::Cancel;
    }
  }

  bool Progress(const std::string& current, int done, int total) override {
    // The range is set once, from the total given in the first call. Totals given in later calls
    // do not change it.
    if (!progress_) {
      progress_ = new QProgressDialog(owner_);
      progress_->setWindowTitle(QString::fromUtf8(OperationTitle(kind_)));
      progress_->setWindowModality(Qt::WindowModal);
      progress_->setMinimumDuration(500);
      // Reaching the total neither resets nor hides the dialog, so it stays put until the
      // destructor deletes it.
      progress_->setAutoReset(false);
      progress_->setAutoClose(false);
      progress_->setRange(0, total);
    }
    progress_->setLabelText(QString::fromUtf8(OperationTitle(kind_)) + " " +
                            QString::fromUtf8(BaseName(current).c_str()));
    progress_->setValue(done);  // also lets the window and its Cancel button work
    // Returns false once the user presses Cancel; the operation reads this as a request to stop.
    return !progress_->wasCanceled();
  }

  void Changed(const TFileOpChange& change) override { PostFileChange(change); }

private:
  QWidget* owner_;
  TFileOperationKind kind_;
  QProgressDialog* progress_ = nullptr;
};

// Runs Verb on the items; the command event was already asked.
bool RunVerb(QWidget* owner, const std::string& verb, const TShellItems& items, const TShellCommandOptions& options) {
  const std::vector<std::string> paths = ItemPaths(items);
  if (verb == verbs::kRename) {
    if (!options.renameAction) return false;
    options.renameAction();
    return true;
  }
  if (verb == verbs::kPaste) {
    std::string target;
    // One item with a path is pasted into. No items means the folder is pasted into. Several
    // items, or an item without a path, leave the target empty and return false.
    if (items.items.size() == 1 && paths.size() == 1) target = paths[0];
    else if (items.items.empty() && items.ns) target = items.ns->PathOf(items.folder).value_or("");
    if (target.empty()) return false;
    return PasteFiles(owner, target);
  }
  if (paths.empty()) return false;
  if (verb == verbs::kOpen) {
    // Each path is opened in turn, and a failure does not stop the rest. The result is false if
    // any path failed. The launcher is also given say, so it can report its own messages.
    bool ok = true;
    const auto say = [](const std::string& message) { MessageDlg(message, "Error", TMsgDlgType::mtError, mbOK); };
    for (const std::string& path : paths) {
      const platform::LaunchResult r = platform::GetDesktopLauncher().OpenFile(path, say);
      if (!r.Ok()) {
        say(r.message);
        ok = false;
      }
    }
    return ok;
  }
  if (verb == verbs::kCopy || verb == verbs::kCut) {
    PutFilesOnClipboard(paths, verb == verbs::kCut);
    return true;
  }
  if (verb == verbs::kDelete) return TrashFiles(paths);
  if (verb == verbs::kProperties) {
    std::string text;
    // The properties of every item appear in one box, separated by blank lines. items.ns is
    // non-null here, because ItemPaths returns no paths without a namespace.
    for (const std::string& path : paths) text += (text.empty() ? "" : "\n\n") + PropertiesText(*items.ns, path);
    MessageDlg(text, "Properties", TMsgDlgType::mtInformation, mbOK);
    return true;
  }
  return false;
}

// Asks the command event, runs the verb, tells the command event.
bool RunCommand(QWidget* owner, const std::string& verb, const TShellItems& items,
                const TShellCommandOptions& options) {
  bool proceed = true;
  // The command event can cancel the command before it runs. The flag the after-call sets is
  // ignored, and the after-call happens even when the verb failed.
  if (options.commandEvent) options.commandEvent(verb, false, proceed);
  if (!proceed) return false;
  const bool ok = RunVerb(owner, verb, items, options);
  bool after = true;
  if (options.commandEvent) options.commandEvent(verb, true, after);
  return ok;
}

}  // namespace

// Each item's path comes from Folder joined with the item. Items without a path are skipped, so
// the result may be shorter than the items and its indexes need not match theirs.
std::vector<std::string> ItemPaths(const TShellItems& items) {
  std::vector<std::string> paths;
  if (!items.ns) return paths;
  for (const TItemIdList& item : items.items)
    if (auto path = items.ns->PathOf(items.folder + item)) paths.push_back(std::move(*path));
  return paths;
}

TContextMenuState ContextMenuStateOf(const TShellItems& items, const TShellCommandOptions& options) {
  TContextMenuState s;
  s.options = options.options;
  s.itemCount = static_cast<int>(items.items.size());
  s.hasRenameAction = static_cast<bool>(options.renameAction);
  // The clipboard is read each time the menu state is built.
  s.clipboardHasFiles = ClipboardHasFiles();
  if (!items.ns) return s;
  const auto paths = ItemPaths(items);
  // True only when every item has a path. With no items it is false.
  s.allHavePaths = !items.items.empty() && paths.size() == items.items.size();
  if (const auto folder = items.ns->Bind(items.folder)) {
    if (!items.items.empty()) {
      // Only these attribute bits are asked for. If the query fails, the attributes are 0.
      const uint32_t mask = shellattr::CanCopy | shellattr::CanMove | shellattr::CanDelete | shellattr::CanRename |
                            shellattr::Folder;
      s.attributes = folder->GetAttributesOf(items.items, mask).value_or(0);
      // Exactly one item that is a folder and has a path. Such an item is also treated as a
      // file-system target for Paste.
      s.singleFolder = items.items.size() == 1 && (s.attributes & shellattr::Folder) && s.allHavePaths;
      s.targetIsFileSystem = s.singleFolder;
    } else {
      // With no items, the folder itself is the target, so its own answer decides.
      s.targetIsFileSystem = folder->IsFileSystem();
    }
  }
  return s;
}

QMenu* MakeContextMenu(QWidget* parent, const std::vector<TContextMenuEntry>& entries) {
  auto* menu = new QMenu(parent);
  for (const TContextMenuEntry& e : entries) {
    if (e.separatorBefore) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromUtf8(e.caption.c_str()));
    action->setData(QString::fromUtf8(e.verb.c_str()));
    action->setStatusTip(QString::fromUtf8(e.statusTip.c_str()));
    // When several entries are marked default, each one is drawn bold, but the last one becomes
    // the menu's default action.
    if (e.isDefault) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
      menu->setDefaultAction(action);
    }
  }
  return menu;
}

std::string ShellContextMenu(QWidget* owner, const QPoint& screenPoint, const TShellItems& items,
                             const TShellCommandOptions& options) {
  const auto entries = ContextMenuEntries(ContextMenuStateOf(items, options));
  if (entries.empty()) return {};
  QMenu* menu = MakeContextMenu(owner, entries);
  QAction* chosen = menu->exec(screenPoint);
  // The verb is read before the menu is deleted, because the action belongs to the menu.
  const std::string verb = chosen ? chosen->data().toString().toStdString() : std::string();
  delete menu;
  if (verb.empty()) return {};
  // The chosen verb is returned even when the command event cancelled it or the command failed.
  RunCommand(owner, verb, items, options);
  return verb;
}

bool InvokeVerb(QWidget* owner, const std::string& verb, const TShellItems& items,
                const TShellCommandOptions& options) {
  return RunCommand(owner, verb, items, options);
}

// Lines of text/uri-list end with CRLF. The plain text holds one path per line. Only the GNOME
// format carries the cut flag.
QMimeData* MakeClipboardData(const std::vector<std::string>& paths, bool cut) {
  auto* data = new QMimeData;
  std::string uris, text;
  for (const std::string& path : paths) {
    uris += PathToFileUrl(path) + "\r\n";
    text += path + "\n";
  }
  data->setData(kUriListMime, Bytes(uris));
  data->setData(kPlainTextMime, Bytes(text));
  data->setData(kGnomeCopiedFilesMime, Bytes(GnomeCopiedFiles(paths, cut)));
  return data;
}

void PutFilesOnClipboard(const std::vector<std::string>& paths, bool cut) {
  // The clipboard takes ownership of the data.
  QGuiApplication::clipboard()->setMimeData(MakeClipboardData(paths, cut));
}

namespace {
// The files on the clipboard and whether they were cut.
TCopiedFiles ClipboardFiles() {
  // The GNOME format is tried first because it carries the cut flag. When it is missing or cannot
  // be parsed, the uri-list supplies the paths, and cut keeps the value TCopiedFiles starts with.
  TCopiedFiles files;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return files;
  if (data->hasFormat(kGnomeCopiedFilesMime)) {
    const QByteArray bytes = data->data(kGnomeCopiedFilesMime);
    if (auto copied = ParseGnomeCopiedFiles(std::string_view(bytes.constData(), bytes.size()))) return *copied;
  }
  if (data->hasFormat(kUriListMime)) {
    const QByteArray bytes = data->data(kUriListMime);
    files.paths = ParseUriList(std::string_view(bytes.constData(), bytes.size()));
  }
  return files;
}
}  // namespace

// Reads and parses the whole clipboard on every call.
bool ClipboardHasFiles() { return !ClipboardFiles().paths.empty(); }

bool PasteFiles(QWidget* owner, const std::string& targetFolder) {
  const TCopiedFiles files = ClipboardFiles();
  if (files.paths.empty()) return false;
  const TFileOperationResult r = RunFileOperationWithProgress(
      owner, files.cut ? TFileOperationKind::Move : TFileOperationKind::Copy, files.paths, targetFolder);
  // Cut files are pasted once: what was moved is no longer where the clipboard says.
  if (files.cut && !r.created.empty()) QGuiApplication::clipboard()->clear();
  return r.Ok();
}

TFileOperationResult RunFileOperationWithProgress(QWidget* owner, TFileOperationKind kind,
                                                  const std::vector<std::string>& sources,
                                                  const std::string& targetFolder) {
  const auto backend = MakeRealFileOperationBackend();
  // The host lives on the stack, so its progress dialog goes away on return. Errors are shown
  // together, in one box, once the operation has ended.
  TQtFileOperationHost host(owner, kind);
  TFileOperationResult r = RunFileOperation(*backend, kind, sources, targetFolder, host);
  ShowErrors(r.errors);
  return r;
}

bool TrashFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  const std::string question =
      paths.size() == 1 ? "Are you sure you want to move \"" + BaseName(paths[0]) + "\" to the trash?"
                        : "Are you sure you want to move these " + std::to_string(paths.size()) + " items to the trash?";
  if (MessageDlg(question, "Confirmation", TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return false;
  std::vector<std::string> errors;
  for (const std::string& path : paths) {
    struct stat st {};
    // This check must run before the move, because the path no longer exists afterwards. lstat
    // does not follow symbolic links, so a link to a folder counts as not a folder.
    const bool folder = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const TTrashResult r = MoveToTrash(path);
    // A failure does not stop the loop: the remaining paths are still trashed, and all errors are
    // shown together at the end.
    if (!r.ok) {
      errors.push_back(r.error);
      continue;
    }
    // A Deleted change is posted only for paths that actually reached the trash.
    PostFileChange({TFileOpChange::TKind::Deleted, folder, path, {}});
  }
  ShowErrors(errors);
  return errors.empty();
}

}  // namespace quorel
