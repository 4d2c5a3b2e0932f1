#pragma once
// Moving files and folders into the user's trash, in the freedesktop.org trash layout, so
// that file managers list and restore them: the object is renamed into Trash/files under a free name
// and Trash/info gets "<name>.trashinfo" with its original path and the deletion date.
//
// Which trash: the home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for objects on the home
// trash's file system; for others, "$topdir/.Trash-$uid" at the top of their own file system (made when
// missing). An object is only ever renamed, never copied, so nothing is deleted outright; when no trash
// can be had on its file system the object stays and the error says why. Nothing raises.
#include <string>

namespace quorel {

struct TTrashResult {
  bool ok = false;
  std::string error;       // for the user, naming the object
  std::string trashedAs;   // the object's path inside the trash
};

// Moves Path (absolute) into the trash.
TTrashResult MoveToTrash(const std::string& path);

// The home trash folder for the environment (XDG_DATA_HOME, HOME).
std::string HomeTrashFolder();

}  // namespace quorel
