#pragma once
// Wires the program's seams to Qt: message boxes become QMessageBox, timers QTimer, pending-event
// processing QCoreApplication::processEvents and the busy cursor Qt's override cursor.
namespace quorel {

// Call once after the QApplication exists.
void InstallQtFramework();

}  // namespace quorel
