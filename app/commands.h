#pragma once
// The one place where the commands that live in their own files are connected to the main window's
// actions: each command module offers an install function over TfrmMain (wiring its actions with
// TfrmMain::Wire, its runners and handlers with the window's setters), and InstallCommands calls them
// all. An action whose command is not installed here stays disabled.
namespace quorel {

class TfrmMain;

void InstallCommands(TfrmMain& window);

}  // namespace quorel
