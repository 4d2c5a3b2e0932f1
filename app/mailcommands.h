#pragma once
// The main window's mail, office-paste and web-link commands: the e-mail items and the toolbar's
// E-mail button (app/core/mailcommands.h), "MS Word" and "PowerPoint" under the paste menus and on the
// toolbar, and Go To URL in the Image menu and the pop-up (app/core/weblinks.h).
namespace quorel {

class TfrmMain;
class TMainWindowServices;

// Pastes the picture shown in the main viewer into the word processor: it goes to the clipboard
// first, so it stays there for a paste by hand when the word processor cannot take it.
void CopytoMSWord97or20001Click(TMainWindowServices& services);
// The same for the presentation program.
void tbPowerPointClick(TMainWindowServices& services);

// Wires the commands above to the window's actions, and the office paste to the editor's host (called
// by InstallCommands).
void InstallMailCommands(TfrmMain& window);

}  // namespace quorel
