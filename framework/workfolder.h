#pragma once
// The program's per-user folders. TempPath is the temporary folder of the user (the place the program
// has always kept its work folder in); the work folder "quorel" inside it holds the settings files, the
// one-line choice files of the windows, the capture files and scratch files.
//
// Both folders belong to the user: created with mode 0700 when missing, and refused when they belong to
// another user; the work folder is kept at mode 0700. QUOREL_TEMP_DIR, when set, replaces the temporary
// folder (tests point it at a folder of their own so they never touch the user's real files).
//
// The configuration folder "quorel" in the user's configuration home holds the few files the program
// keeps beside itself elsewhere (its install folder is read-only); it is made and checked the same way.
#include <string>

namespace quorel {

// The user's temporary folder, ending in "/": $QUOREL_TEMP_DIR, else $XDG_CACHE_HOME, else
// $HOME/.cache. Raises Exception when the folder cannot be made or belongs to another user.
std::string TempPath();
// The work folder, TempPath() + "quorel/", made when missing.
std::string WorkFolder();
// The full path of a file in the work folder ("jpeg.cfg" gives TempPath() + "quorel/jpeg.cfg").
std::string WorkFolderPath(const std::string& name);

// The configuration folder, ConfigHome() + "/quorel/" (userfolders.h), made when missing, kept at mode
// 0700 and refused when it belongs to another user (raises Exception). The configuration home itself is
// made with mode 0700 when missing.
std::string ConfigFolder();
// The full path of a file in the configuration folder.
std::string ConfigFolderPath(const std::string& name);

}  // namespace quorel
