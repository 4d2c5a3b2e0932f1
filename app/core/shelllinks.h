#pragma once
// The desktop's folders and shortcuts as the program uses them: the Send To entries offered as e-mail
// targets, the special folders by their old index numbers, and shortcuts written as desktop entries
// (the autostart entry that starts the program with the session).
#include <string>
#include <vector>

namespace quorel {

// Appends to List the path of every desktop entry in the Send To folder (GetSendToFolder): plain files
// (IsPlainUserFile) whose lower-cased name ends in ".desktop" and whose lower-cased name without that
// ending contains none of "floppy", "infrared", "briefcase", "desktop"; in SortedFolderEntries order.
void ListSendToShortcuts(std::vector<std::string>& list);

// A special folder by index, without a trailing "/": 0 the desktop, 2 the user's fonts, 4 and 7 the
// user's applications (desktop entries), 6 the Send To folder, 8 the autostart folder, 9 the templates
// folder. Every other index (1 favourites, 3 network places, 5 recent files, anything else) gives "",
// as a value missing from the desktop's folder list did.
std::string GetShellFolder(int index);

// The fixed index of the folder that holds the entries started with the session.
inline constexpr int kShellFolderStartup = 8;

// Writes a desktop entry at LinkFile (through a temporary file and rename; missing parent folders are
// made with mode 0700): Type=Application, Name=Description (the target's file name when that is
// empty), Exec= the target and each argument quoted by the desktop-entry rules, so that blanks, quotes,
// "$", "`", "\" and "%" in them are passed as they stand and never split or run anything; Path=
// WorkingFolder when not empty; Icon=IconFile when SetIcon. The icon index, the hotkey and the show
// command have no counterpart in a desktop entry and are ignored. Raises EFCreateError when the file
// cannot be written or a value is not valid UTF-8 or holds a control character other than tab,
// newline and carriage return.
void CreateShellLink(const std::string& linkFile, const std::string& target, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const std::string& description, bool setIcon,
                     const std::string& iconFile, int iconIndex, bool setHotkey, unsigned hotkey, int showCommand);

}  // namespace quorel
