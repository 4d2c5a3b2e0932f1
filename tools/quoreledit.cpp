// quoreledit: the image editor on its own, without the capture list or the main window. It opens the
// file named on the command line (or an empty editor) and ends when the editor window closes. Its host
// has no capture-list entry, so saving touches no list, note or link, and the office paste reports the
// programs missing; batch conversion is offered as in the editor the main window opens.
#include <QApplication>
#include <csignal>

#include "editor/core/editorhost.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/screenwatch.h"
#include "framework/qt/windowplace.h"
#include "framework/workfolder.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/registry.h"
#include "shell/batchconvertwindow.h"

using namespace quorel;

namespace {

// The host of the editor on its own: no capture-list entry; batch conversion over the editor.
class TStandaloneHost final : public TEditorHost {
public:
  bool HasBatchConversion() const override { return true; }
  void OpenBatchConversion(TfrmEditor& editor) override { batch_.Open(editor); }

private:
  TBatchConversion batch_;
};

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe or socket whose reader is gone fails with EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorel"));
  InitImagingLibrary();
  InstallQtFramework();
  InstallPrintFailureReports();
  WatchScreens();
  try {
    WorkFolder();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return 1;
  }
  TStandaloneHost host;
  TfrmEditor editor(host);
  if (argc > 1 && !editor.OpenFile(argv[1])) return 1;
  // Placed as a window of the program is (its frame on the screen); left to itself it would keep its
  // inner area on the screen and the title bar above it.
  CentreOnScreenOf(editor, nullptr);
  editor.show();
  QObject::connect(&editor, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  return app.exec();
}
