#pragma once
// The user's own folders by the XDG base-directory and user-directory rules: home, the configuration and
// data homes, the named user folders (desktop, templates) and the per-user Send To folder.
//
// Nothing here creates a folder; every routine only works out a path, without a trailing "/". An
// environment variable that is empty or not an absolute path is ignored, as the XDG rules say.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

// $HOME, else the home folder of the user's password entry; raises Exception when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME, else HomeFolder() + "/.config".
std::string ConfigHome();
// $XDG_DATA_HOME, else HomeFolder() + "/.local/share".
std::string DataHome();
// A named user folder from ConfigHome() + "/user-dirs.dirs" (Key such as "DESKTOP" reads
// XDG_DESKTOP_DIR; "$HOME/" at its start is replaced by the home folder), else HomeFolder() + "/" +
// Fallback. The file is read only when it is a regular file of at most kMaxUserDirsBytes, opened
// without blocking; anything else counts as no file.
std::string UserDirectory(const std::string& key, const std::string& fallback);
// The folder of Key in the text of a "user-dirs.dirs" ("$HOME" standing for Home); nothing when the
// text names none, or only a relative one.
std::optional<std::string> UserDirectoryFromText(std::string_view text, const std::string& key,
                                                 const std::string& home);
// The longest "user-dirs.dirs" read: a few lines of paths; a larger file is not one the desktop wrote.
inline constexpr size_t kMaxUserDirsBytes = 64 * 1024;

// The per-user Send To folder: DataHome() + "/quorel/sendto". It holds desktop entries (.desktop files)
// of the programs that captures can be sent to.
std::string GetSendToFolder();

}  // namespace quorel
