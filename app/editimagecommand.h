#pragma once
// The main window's "Edit Image": opens the one selected capture in the built-in editor or, when the
// settings choose an external editor, starts the program named on the first line of "editor.dat" with
// the capture's full path as its one argument.
#include <functional>
#include <string>
#include <vector>

namespace quorel {

class TfrmMain;
class TMainWindowServices;

// Opens the built-in editor on entry Index and answers the entry's index afterwards (-1 when it was
// removed meanwhile).
using TBuiltInEditorOpener = std::function<int(TMainWindowServices& services, int index)>;
// Starts a program detached from an argument list (no shell); answers "" or the reason it failed.
using TProgramStarter = std::function<std::string(const std::vector<std::string>& argv)>;

// Starts Argv[0] (a path, or a bare name searched on PATH) with the other arguments through the
// desktop launcher, without waiting for it.
std::string StartDetachedProgram(const std::vector<std::string>& argv);

void EditImageCommand(TMainWindowServices& services, const TBuiltInEditorOpener& openBuiltIn,
                      const TProgramStarter& start);

void InstallEditImageCommand(TfrmMain& window);

}  // namespace quorel
