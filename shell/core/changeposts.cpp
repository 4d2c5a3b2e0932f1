// File changes the program made, as shell events.
#include "shell/core/changeposts.h"

#include "shell/core/filenotifier.h"

namespace quorel {

namespace {

// The list of Path, which need not exist any more: its folder's list and one item of its name.
std::optional<TItemIdList> ListOf(const TShellNamespace& ns, const std::string& path, bool folder) {
  if (auto list = ns.ParsePath(path)) return list;
  auto parent = ns.ParsePath(FolderOf(path));
  auto item = TItemIdList::MakeItem(folder ? TItemKind::Folder : TItemKind::Item, BaseName(path));
  if (!parent || !item) return std::nullopt;
  return *parent + *item;
}

}  // namespace

std::optional<TShellEvent> ShellEventOf(const TShellNamespace& ns, const TFileOpChange& change) {
  TShellEvent event;
  const auto first = ListOf(ns, change.path, change.folder);
  if (!first) return std::nullopt;
  event.item1 = *first;
  switch (change.kind) {
    case TFileOpChange::TKind::Created:
      event.code = kNotifyEventMasks[change.folder ? neMkDir : neCreate];
      break;
    case TFileOpChange::TKind::Deleted:
      event.code = kNotifyEventMasks[change.folder ? neRmDir : neDelete];
      break;
    case TFileOpChange::TKind::Renamed: {
      const auto second = ListOf(ns, change.newPath, change.folder);
      if (!second) return std::nullopt;
      event.item2 = *second;
      event.code = kNotifyEventMasks[change.folder ? neRenameFolder : neRenameItem];
      break;
    }
  }
  return event;
}

void PostChangeToHub(const TShellNamespace& ns, const TFileOpChange& change) {
  if (const auto event = ShellEventOf(ns, change)) SHChangeNotify(event->code, event->item1, event->item2);
}

}  // namespace quorel
