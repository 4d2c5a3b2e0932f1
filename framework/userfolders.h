#pragma once
// The user's own folders by the XDG base-directory and user-directory rules: home, the configuration and
// data homes, the named user folders (desktop, templates) and the per-user Send To folder.
//
// Nothing here creates a folder; every routine only works out a path, without a trailing "/". An
// environment variable that is empty or not an absolute path is ignored, as the XDG rules say.
#include <string>

namespace quorel {

// $HOME, else the home folder of the user's password entry; raises Exception when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME, else HomeFolder() + "/.config".
std::string ConfigHome();
// $XDG_DATA_HOME, else HomeFolder() + "/.local/share".
std::string DataHome();
// A named user folder from ConfigHome() + "/user-dirs.dirs" (Key such as "DESKTOP" reads
// XDG_DESKTOP_DIR; "$HOME/" at its start is replaced by the home folder), else HomeFolder() + "/" +
// Fallback.
std::string UserDirectory(const std::string& key, const std::string& fallback);

// The per-user Send To folder: DataHome() + "/quorel/sendto". It holds desktop entries (.desktop files)
// of the programs that captures can be sent to.
std::string GetSendToFolder();

}  // namespace quorel
