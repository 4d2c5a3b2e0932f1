#pragma once
// The main window's commands on the selected captures: Save As (a save dialog per capture, seven
// formats), Auto Save (copies into one folder, see app/core/autosave.h), Delete and Select All, and the
// enabling of the two "Go To URL" items when their menus open. They also give the editor the link
// database and the note dialog (EditorHostHooks).
#include <optional>
#include <string>

namespace quorel {

class TfrmMain;
class TFolderBrowseDlg;
class TMainWindowServices;

void InstallSaveCommands(TfrmMain& window);

// The commands over the services, as the main window and the thumbnails viewer run them. ProgramFolder
// is the folder of the program's own executable (refused as a target, as is the work folder). Save As
// opens its dialog in the folder of the run's last Save As (the services' FSaveAsFolder), else in the
// user's pictures folder.
void SaveAsCommand(TMainWindowServices& services, const std::string& programFolder);
// The Auto Save folder question of the main window and the thumbnails viewer: Dlg opens on the folder in
// "lastsave.dat" (the home folder when there is none) and is captioned "Save Selected Images To " and
// that folder. The chosen folder, or nothing after Cancel.
std::optional<std::string> AskAutoSaveFolder(TFolderBrowseDlg& dlg);
// Before a picture is written over Path: asks to overwrite a picture the link database links, and then
// removes its record and note. False when the user declines, or when the record cannot be removed (the
// failure is said, with the picture left unwritten); the caller then shows its save dialog again.
bool ConfirmOverwriteLinkedPicture(const std::string& path);
// Returns true when some capture of the list still has an address (the "Go To URL" items stay enabled).
bool DeleteCommand(TMainWindowServices& services);

}  // namespace quorel
