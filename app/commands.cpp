#include "app/commands.h"

#include "app/mainwindow.h"

namespace quorel {

void InstallCommands(TfrmMain& window) {
  // Command modules add their install calls here, one line each.
  (void)window;
}

}  // namespace quorel
