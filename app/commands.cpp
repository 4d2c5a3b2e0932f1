/*
 * Connects each separately built command module to the main window by calling that module's
 * install function over the window, one call per module, in the order below.
 */
#include "app/commands.h"

#include "app/areacapture.h"
#include "app/batchconvertcommand.h"
#include "app/configure.h"
#include "app/consolecapture.h"
#include "app/editimagecommand.h"
#include "app/helpcommands.h"
#include "app/linkviewer.h"
#include "app/mailcommands.h"
#include "app/regioncapture.h"
#include "app/mainwindow.h"
#include "app/printcommands.h"
#include "app/savecommands.h"
#include "app/scrollcapture.h"
#include "app/thumbviewer.h"
#include "app/timercapture.h"
#include "app/zoomcapture.h"

namespace quorel {

void InstallCommands(TfrmMain& window) {
  // Command modules add their install calls here, one line each.
  InstallEditImageCommand(window);
  InstallMailCommands(window);
  InstallTimerCapture(window);
  InstallConfigureCommand(window);
  InstallHelpCommands(window);
  InstallSaveCommands(window);
  InstallAreaCapture(window);
  InstallRegionCapture(window);
  InstallZoomCapture(window);
  InstallScrollCapture(window);
  InstallConsoleCapture(window);
  InstallThumbViewer(window);
  InstallLinkViewer(window);
  InstallPrintCommands(window);
  // Batch conversion installs last. It creates its services as a Qt child of the window and sets
  // the editor's openBatchConversion hook, which the services' destructor clears again.
  InstallBatchConversion(window);
}

}  // namespace quorel
