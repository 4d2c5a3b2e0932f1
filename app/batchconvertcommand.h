#pragma once
// Batch conversion for the editor that the main window and the thumbnails viewer open: the editor's
// "Batch Conversion" item and button open the batch conversion window over that editor. The shell
// namespace and the process's change hub the window browses with are made at the first opening and
// live as long as the main window.
namespace quorel {

class TfrmMain;
class TfrmEditor;

// Opens the batch conversion window modally over Editor (once InstallBatchConversion ran).
void OpenBatchConversion(TfrmEditor& editor);

void InstallBatchConversion(TfrmMain& window);

}  // namespace quorel
