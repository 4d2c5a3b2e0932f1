#pragma once
// The program's own changes as shell events for the change hub: what the file operations, the trash and
// renames did (filetransfer.h's TFileOpChange) becomes neCreate / neMkDir, neDelete / neRmDir or
// neRenameItem / neRenameFolder with the canonical lists of the objects, so that every view follows the
// change even where no watcher covers the folder. GUI thread only.
#include <optional>

#include "shell/core/filetransfer.h"
#include "shell/core/shellnamespace.h"

namespace quorel {

struct TShellEvent {
  uint32_t code = 0;
  TItemIdList item1, item2;
};

// The shell event of a change; nothing when its folder has no list in the namespace.
std::optional<TShellEvent> ShellEventOf(const TShellNamespace& ns, const TFileOpChange& change);
// Hands the event of Change to the process's change hub (SHChangeNotify).
void PostChangeToHub(const TShellNamespace& ns, const TFileOpChange& change);

}  // namespace quorel
