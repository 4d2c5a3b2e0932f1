// The Qt message box handler: a message raised on a worker thread (a codec's warning while a viewer
// fills its cells in the background) never opens a window there; it is posted to the GUI thread, shown
// there, and the worker goes on at once with the box's default answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <thread>

#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "support/qtapp.h"

namespace quorel {
namespace {

TEST(QtMessages, AMessageFromAWorkerThreadIsShownByTheGuiThread) {
  TestApp();
  InstallQtFramework();
  int answer = -1;
  std::thread worker([&] { answer = MessageDlg("iCCP: known incorrect sRGB profile", "PNG Error", TMsgDlgType::mtWarning, mbOK); });
  worker.join();
  EXPECT_EQ(answer, mrOk);

  QString shown, caption;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      caption = box->windowTitle();
      box->accept();
    }
  });
  closer.start(20);
  for (int i = 0; i < 100 && shown.isEmpty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(shown, QStringLiteral("iCCP: known incorrect sRGB profile"));
  EXPECT_EQ(caption, QStringLiteral("PNG Error"));
  SetMessageHandler(nullptr);
}

}  // namespace
}  // namespace quorel
