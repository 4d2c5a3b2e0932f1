#pragma once
// The rules of the folder browse dialog that need no window: where each kind of root starts, how a
// preset selection and a chosen folder are written, and how a status text is shortened to fit its line.
// The dialog itself (app/folderbrowsedlg.h) only shows a tree and forwards what the user does.
//
// Paths are UTF-8 file-system paths. Nothing here raises; a folder that cannot be looked at counts as
// missing.
#include <cstdint>
#include <functional>
#include <string>

namespace quorel {

// The root of the folder tree, in the order the dialog's users know them.
enum class TRootID {
  idDesktop, idInternet, idPrograms, idControlPanel, idPrinters, idPersonal, idFavorites, idStartup,
  idRecent, idSendTo, idRecycleBin, idStartMenu, idDesktopDirectory, idDrives, idNetwork, idNetHood,
  idFonts, idTemplates, idCommonStartMenu, idCommonPrograms, idCommonStartup, idCommonDesktopDirectory,
  idAppData, idPrintHood, idDesktopExpanded,
};

// Options of the dialog (a bit set). bfComputers, bfPrinters, bfDomainOnly and bfAncestors name shell
// items that a file system does not have; they are accepted and ignored.
enum TBrowseFlag : uint32_t {
  bfDirectoriesOnly = 1u << 0, bfDomainOnly = 1u << 1, bfAncestors = 1u << 2, bfComputers = 1u << 3,
  bfPrinters = 1u << 4, bfIncludeFiles = 1u << 5, bfEditBox = 1u << 6,
};
using TBrowseFlags = uint32_t;

// The folder the tree starts at, without a trailing "/" ("/" itself for the whole file system): the
// home folder for idPersonal, the user's XDG folders for the roots that have one on this desktop, and
// "/" for idDesktop, idDesktopExpanded, idDrives, every root without a folder here, and a root whose
// folder does not exist.
std::string RootFolder(TRootID root);

// True when Path names an existing folder ("/" included); a trailing "/" is allowed.
bool IsExistingFolder(const std::string& path);

// The preset selection as stored: an existing folder gets a trailing "/"; any other text is kept.
std::string PresetSelection(const std::string& text);
// The chosen folder as handed back: without a trailing "/" ("/" stays "/").
std::string ChosenFolder(const std::string& path);

// The width of a text in the status line's font, in pixels.
using TMeasureText = std::function<int(const std::string& text)>;

// Shortens Text until Measure gives at most Width. An existing folder keeps its leading "/" and its
// last name while the leading names give way to ".../" one at a time ("/home/ann/a/b" becomes
// "/.../ann/a/b", "/.../a/b", "/.../b"); any other text loses characters at its end (whole UTF-8
// characters) and gets "..." appended. A text that fits, or an empty one, is returned as it is; the
// shortest form is returned when nothing fits.
std::string FitStatusLine(const std::string& text, int width, const TMeasureText& measure);

}  // namespace quorel
