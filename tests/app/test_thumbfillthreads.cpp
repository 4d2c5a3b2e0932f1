// Pictures read for thumbnails on worker threads: a folder of animated GIFs and multi-page TIFFs filled
// by the thumbnails viewer's filler and by the explorer list's thumbnail worker. Every picture arrives,
// and no worker makes a Qt object it cannot use: Qt says nothing about timers or threads.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <mutex>

#include "app/thumbfill.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "imaging/registry.h"
#include "shell/explorerlistview.h"
#include "shell/qtshellprovider.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Qt's messages from any thread, kept while the object lives.
class TQtMessages {
public:
  TQtMessages() {
    Messages().clear();
    previous_ = qInstallMessageHandler(&Keep);
  }
  ~TQtMessages() { qInstallMessageHandler(previous_); }
  // The messages that speak of timers or threads.
  std::vector<std::string> AboutThreads() const {
    std::lock_guard guard(Lock());
    std::vector<std::string> found;
    for (const std::string& m : Messages())
      if (m.find("Timer") != std::string::npos || m.find("thread") != std::string::npos) found.push_back(m);
    return found;
  }

private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Keep(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard guard(Lock());
    Messages().push_back(text.toStdString());
  }
  QtMessageHandler previous_;
};

class ThumbFillThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // The program's Qt services (its timers are Qt's), without message boxes a test would wait on.
    InstallQtFramework();
    SetMessageHandler(nullptr);
    InitImagingLibrary();
    if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is missing";
    dir = tmp.File("pics");
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      ASSERT_EQ(RunProgram({"convert", "-delay", "5", "-size", "40x30", "xc:red", "xc:blue", "xc:green", "-loop", "0",
                            dir + "/anim" + n + ".gif"}),
                0);
      ASSERT_EQ(RunProgram({"convert", "-size", "50x20", "xc:teal", "xc:orange", dir + "/pages" + n + ".tif"}), 0);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) paths.push_back(entry.path().string());
  }

  template <typename F>
  bool Await(F condition) {
    for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(20);
    return condition();
  }

  TTempWorkFolder tmp;
  std::string dir;
  std::vector<std::string> paths;
};

}  // namespace

TEST_F(ThumbFillThreadsTest, TheViewersFillMakesNoQtObjectOnItsWorkers) {
  const TQtMessages messages;
  int arrived = 0, pictures = 0;
  {
    TThumbFiller filler(nullptr, 4);
    filler.Start(paths, 80, 60, [&](const TFillResult& result) {
      ++arrived;
      pictures += result.status == TFillResult::TStatus::Ok && !result.picture.isNull();
    });
    ASSERT_TRUE(Await([&] { return arrived == static_cast<int>(paths.size()); }));
  }
  EXPECT_EQ(pictures, arrived);
  QTest::qWait(100);
  EXPECT_EQ(messages.AboutThreads(), std::vector<std::string>{});
}

TEST_F(ThumbFillThreadsTest, TheExplorerListsThumbnailsMakeNoQtObjectOnTheirWorker) {
  const TQtMessages messages;
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TQtShellProvider>());
  {
    TGXExplorerListView view(ns);
    view.resize(600, 400);
    view.SetViewStyleEx(gvsThumb);
    view.SetDirectory(dir);
    view.show();
    ASSERT_TRUE(Await([&] {
      for (int row = 0; row < view.Items().Count(); ++row)
        if (view.Items().Item(row).ThumbIndex == 0) return false;
      return view.Items().Count() == static_cast<int>(paths.size());
    }));
  }
  QTest::qWait(100);
  EXPECT_EQ(messages.AboutThreads(), std::vector<std::string>{});
}
