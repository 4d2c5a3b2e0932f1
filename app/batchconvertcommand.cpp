#include "app/batchconvertcommand.h"

#include <QObject>
#include <QPointer>

#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "editor/editor.h"
#include "shell/batchconvertwindow.h"

namespace quorel {

namespace {

// The batch window's browsing services, owned by the main window (a Qt child), so the change hub's
// socket notifiers go before the application object.
class TShellServices final : public QObject {
public:
  explicit TShellServices(QObject* owner) : QObject(owner) {}
  ~TShellServices() override { EditorHostHooks().openBatchConversion = nullptr; }

  TBatchConversion batch;
};

QPointer<TShellServices> g_services;

}  // namespace

void OpenBatchConversion(TfrmEditor& editor) {
  if (g_services) g_services->batch.Open(editor);
}

void InstallBatchConversion(TfrmMain& window) {
  g_services = new TShellServices(&window);
  EditorHostHooks().openBatchConversion = OpenBatchConversion;
}

}  // namespace quorel
