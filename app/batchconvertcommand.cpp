#include "app/batchconvertcommand.h"

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "shell/batchconvertwindow.h"
#include "shell/core/shellnamespace.h"
#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"

namespace quorel {

namespace {

// The namespace and change hub of the browsing windows, owned by the main window (a Qt child), so the
// hub's socket notifiers go before the application object.
class TShellServices final : public QObject {
public:
  explicit TShellServices(QObject* owner) : QObject(owner) {}
  ~TShellServices() override { EditorHostHooks().openBatchConversion = nullptr; }

  TShellNamespace& Namespace() {
    if (!ns_) {
      EnsureIconTheme();
      ns_ = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TQtShellProvider>());
      hub_ = std::make_unique<TQtChangeHub>(*ns_);
    }
    return *ns_;
  }

private:
  std::unique_ptr<TShellNamespace> ns_;
  std::unique_ptr<TQtChangeHub> hub_;  // declared after the namespace: goes first
};

QPointer<TShellServices> g_services;

}  // namespace

void OpenBatchConversion(TfrmEditor& editor) {
  if (!g_services) return;
  TfrmBConvert window(editor, g_services->Namespace(), &editor);
  ShowModal("TfrmBConvert", [&] { return ExecModal(window); }, &window);
}

void InstallBatchConversion(TfrmMain& window) {
  g_services = new TShellServices(&window);
  EditorHostHooks().openBatchConversion = OpenBatchConversion;
}

}  // namespace quorel
