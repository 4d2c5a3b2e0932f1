#include "app/commands.h"

#include "app/configure.h"
#include "app/editorlauncher.h"
#include "app/helpcommands.h"
#include "app/mailcommands.h"
#include "app/mainwindow.h"
#include "app/timercapture.h"

namespace quorel {

void InstallCommands(TfrmMain& window) {
  // Command modules add their install calls here, one line each.
  InstallEditorCommand(window);
  InstallMailCommands(window);
  InstallTimerCapture(window);
  InstallConfigureCommand(window);
  InstallHelpCommands(window);
}

}  // namespace quorel
