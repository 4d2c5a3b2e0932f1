#pragma once
// The program's per-user folders. TempPath is the temporary folder of the user (the place the program
// has always kept its work folder in); the work folder "quorel" inside it holds the settings files, the
// one-line choice files of the windows, the capture files and scratch files.
//
// Both folders belong to the user: created with mode 0700 when missing, and refused when they belong to
// another user; the work folder is kept at mode 0700. QUOREL_TEMP_DIR, when set, replaces the temporary
// folder (tests point it at a folder of their own so they never touch the user's real files).
#include <string>

namespace quorel {

// The user's temporary folder, ending in "/": $QUOREL_TEMP_DIR, else $XDG_CACHE_HOME, else
// $HOME/.cache. Raises Exception when the folder cannot be made or belongs to another user.
std::string TempPath();
// The work folder, TempPath() + "quorel/", made when missing.
std::string WorkFolder();
// The full path of a file in the work folder ("jpeg.cfg" gives TempPath() + "quorel/jpeg.cfg").
std::string WorkFolderPath(const std::string& name);

}  // namespace quorel
