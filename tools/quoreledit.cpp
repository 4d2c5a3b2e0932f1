// quoreledit: the image editor on its own, without the capture list or the main window. It opens the
// file named on the command line (or an empty editor) and ends when the editor window closes. Its host
// has no capture-list entry, so saving touches no list, note or link, and the office paste reports the
// programs missing.
#include <QApplication>

#include "editor/core/editorhost.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/screenwatch.h"
#include "framework/workfolder.h"
#include "imaging/registry.h"

using namespace quorel;

int main(int argc, char** argv) {
  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorel"));
  InitImagingLibrary();
  InstallQtFramework();
  WatchScreens();
  try {
    WorkFolder();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return 1;
  }
  TEditorHost host;
  TfrmEditor editor(host);
  if (argc > 1 && !editor.OpenFile(argv[1])) return 1;
  editor.show();
  QObject::connect(&editor, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  return app.exec();
}
