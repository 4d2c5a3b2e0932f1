#pragma once
// The thumbnails viewer's commands on its selected cells, taken in the order they were selected: Auto
// Save, Save As, Delete, Copy To Clipboard, paste into the word processor and the presentation program,
// the image editor, Go To URL, the e-mail items, help and the banner. Each checks the selection with the
// viewer's own texts, then drives the same routines as the main window's commands over the services.
namespace quorel {

class TfrmThumb;

// The help page of the thumbnails viewer.
inline constexpr int kHelpThumbViewer = 104;

// Wires every command to the viewer's menu items (called when the viewer is made).
void InstallThumbCommands(TfrmThumb& viewer);

}  // namespace quorel
