// quoreledit: the image editor on its own, without the capture list or the main window. It opens the
// file named on the command line (or an empty editor) and ends when the editor window closes. Its host
// has no capture-list entry, so saving touches no list, note or link, and the office paste reports the
// programs missing.
#include <QApplication>
#include <QScreen>
#include <cmath>
#include <cstdio>

#include "editor/core/editorhost.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/workfolder.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"

using namespace quorel;

namespace {

// The display's depth and resolution, which the editor's colour reduction and printing read.
void SetDisplayInfoFromScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  platform::DisplayInfo info;
  info.pixelsPerInchX = static_cast<int>(std::lrint(screen->logicalDotsPerInchX()));
  info.pixelsPerInchY = static_cast<int>(std::lrint(screen->logicalDotsPerInchY()));
  info.colorDepth = screen->depth();
  info.hasPalette = screen->depth() <= 8;
  info.width = screen->geometry().width();
  info.height = screen->geometry().height();
  platform::SetDisplayInfo(info);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorel"));
  InitImagingLibrary();
  InstallQtFramework();
  SetDisplayInfoFromScreen();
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
