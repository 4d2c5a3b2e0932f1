#pragma once
// Wires the program's seams to Qt: message boxes become QMessageBox, timers QTimer, pending-event
// processing QCoreApplication::processEvents, the busy cursor Qt's override cursor, the desktop launcher
// the real one (qtlauncher.h), and the help viewer the pages in the help folder beside the program
// (helpviewer.h), and the system colours the application's palette (systemcolors.h).
#include <QApplication>
#include <QStringList>

#include <string>

class QDialog;

namespace quorel {

// The program's application object: every event it delivers to the program's objects goes through the
// event-loop guard (framework/guard.h), so a handler that raises shows its "Error" box and the program
// goes on.
class TGuardedApplication : public QApplication {
public:
  TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Call once after the QApplication exists, on its thread (installs the event loop below too).
void InstallQtFramework();
// Installs Qt's event loop as the process's (framework/eventloop.h): a posted call is a queued call to
// the application object, run by its thread. Call on the GUI thread once the QApplication exists.
void InstallQtEventLoop();

// Runs a dialog modally through the dialog seam (ShowModal, named by the dialog's object name) and
// returns its result (QDialog::Accepted, Rejected or the value given to done()).
int ExecModal(QDialog& dialog);

// The file dialog's name filters for a "caption|masks|caption|masks" filter: "caption (masks)" each, the
// masks separated by spaces, a caption's own trailing "(...)" dropped so the masks show once.
QStringList QtNameFilters(const std::string& filter);

}  // namespace quorel
