// The editor that the main window opens on a capture offers Batch Conversion: its item and button are
// enabled and open the batch conversion window over that editor, with ".BMP" chosen; without the main
// window's install they stay disabled.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>

#include "app/batchconvertcommand.h"
#include "app/editorlauncher.h"
#include "app/mainwindow.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "imaging/registry.h"
#include "shell/batchconvertwindow.h"
#include "shell/explorertreeview.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

TEST(BatchConversionCommand, TheEditorOpenedOnACaptureOpensTheBatchWindow) {
  TestApp();
  InitImagingLibrary();
  TTempWorkFolder temp;
  TScopedEnv home("HOME", temp.path.c_str());
  TScriptedMessages messages;
  {
    TEditorHost standalone;
    TfrmEditor editor(standalone);
    EXPECT_FALSE(editor.BatchConversion1->isEnabled());
  }
  TfrmMain window;
  window.CaptureList().Add(temp.File("pic1.png"));
  InstallBatchConversion(window);
  TCaptureEntryHost host(window.CaptureList(), 0);
  TfrmEditor editor(host);
  ASSERT_TRUE(editor.BatchConversion1->isEnabled());
  std::string format;
  QWidget* owner = nullptr;
  bool treesLoaded = false;
  messages.AnswerModal([&](const TModalRequest& request) {
    EXPECT_EQ(request.name, "TfrmBConvert");
    auto* batch = static_cast<TfrmBConvert*>(request.window);
    format = batch->cboFormat->currentText().toStdString();
    owner = batch->parentWidget();
    treesLoaded = batch->Tree1->RootNode() && batch->Tree2->RootNode();
    return int(mrCancel);
  });
  editor.BatchConversion1->trigger();
  EXPECT_EQ(format, ".BMP");
  EXPECT_EQ(owner, &editor);
  EXPECT_TRUE(treesLoaded);
}

}  // namespace
}  // namespace quorel
