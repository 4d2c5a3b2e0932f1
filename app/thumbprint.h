#pragma once
// The thumbnails viewer's print commands on its selected cells, taken in the order they were selected:
// "Image(s)", the caption and time-date stamp prints above or below, "Stretch To Full Page", "As Many To
// A Page" and the thumbnail sheet, each in one print job over the layouts the main window prints with
// (app/printcommands.h). Each command says "Please select an image." when no cell is selected and ends
// when the print dialog is cancelled.
namespace quorel {

class TfrmThumb;

// Wires the print items of the File menu and of the pop-up menu.
void InstallThumbPrintCommands(TfrmThumb& viewer);

}  // namespace quorel
