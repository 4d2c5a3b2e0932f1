// The folder browse dialog, offscreen: answered through the dialog seam by clicking its own buttons.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTreeView>
#include <filesystem>

#include "app/folderbrowsedlg.h"
#include "framework/dialogs.h"
#include "framework/qt/qtpaths.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class FolderBrowseDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    fs::create_directories(dir.path + "/first/second");
  }

  // Answers the next dialog: Act looks at the open window and presses its buttons; the dialog's result
  // is the answer.
  void Answer(std::function<void(TFolderBrowseWindow&)> act) {
    script.AnswerModal([act](const TModalRequest& request) {
      auto* window = static_cast<TFolderBrowseWindow*>(request.window);
      act(*window);
      return window->result();
    });
  }

  TTempDir dir;
  TScriptedMessages script;
};

}  // namespace

TEST_F(FolderBrowseDlgTest, OpensOnThePresetFolderAndHandsTheChosenOneBackWithoutASlash) {
  TFolderBrowseDlg dlg;
  dlg.Title = "Select a folder";
  dlg.ShowSelectionInStatus = true;
  dlg.SetCaption("Auto Save");
  dlg.SetSelection(dir.path + "/first");
  EXPECT_EQ(dlg.Selection(), dir.path + "/first/");
  std::vector<std::string> changes;
  dlg.OnSelChanged = [&](const std::string& path) { changes.push_back(path); };
  bool created = false;
  dlg.OnCreate = [&] { created = dlg.Window() != nullptr; };

  Answer([&](TFolderBrowseWindow& w) {
    EXPECT_EQ(w.SelectedPath(), dir.path + "/first");
    EXPECT_EQ(w.windowTitle().toStdString(), "Auto Save");
    EXPECT_EQ(w.lblTitle->text().toStdString(), "Select a folder");
    EXPECT_EQ(dlg.StatusText(), dir.path + "/first");
    w.SelectPath(dir.path + "/first/second");
    w.btnOK->click();
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_TRUE(created);
  EXPECT_EQ(dlg.Selection(), dir.path + "/first/second");
  EXPECT_EQ(changes.back(), dir.path + "/first/second");
  EXPECT_EQ(dlg.Window(), nullptr);
  EXPECT_EQ(dlg.ImageIndex, -1);

  // The root of the file system stays "/".
  dlg.SetSelection("/");
  Answer([](TFolderBrowseWindow& w) { w.btnOK->click(); });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Selection(), "/");
}

TEST_F(FolderBrowseDlgTest, CancelEmptiesTheSelection) {
  TFolderBrowseDlg dlg;
  dlg.SetSelection(dir.path);
  Answer([](TFolderBrowseWindow& w) { w.btnCancel->click(); });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.Selection(), "");
}

TEST_F(FolderBrowseDlgTest, ALongFolderInTheStatusLineKeepsItsLastName) {
  std::string deep = dir.path;
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(60, static_cast<char>('a' + i));
  deep += "/name";
  fs::create_directories(deep);
  TFolderBrowseDlg dlg;
  dlg.ShowSelectionInStatus = true;
  dlg.SetSelection(deep);
  Answer([&](TFolderBrowseWindow& w) {
    w.resize(400, 400);
    w.show();
    EXPECT_EQ(w.lblStatus->text().toStdString(), "/.../name");
    // Without fitting the whole path shows.
    dlg.SetFitStatusText(false);
    EXPECT_EQ(w.lblStatus->text().toStdString(), deep);
    w.btnCancel->click();
  });
  dlg.Execute();
}

TEST_F(FolderBrowseDlgTest, ATypedUnknownFolderAsksAndStaysOpenUnlessCancelled) {
  TFolderBrowseDlg dlg;
  dlg.Options = bfEditBox;
  dlg.SetSelection(dir.path);
  std::vector<std::string> failed;
  bool cancel = false;
  dlg.OnValidateFailed = [&](const std::string& path, bool& c) {
    failed.push_back(path);
    c = cancel;
  };
  Answer([&](TFolderBrowseWindow& w) {
    ASSERT_NE(w.edtFolder, nullptr);
    EXPECT_EQ(w.edtFolder->text().toStdString(), dir.path);
    w.edtFolder->setText(QStringLiteral("nowhere"));
    w.btnOK->click();
    EXPECT_FALSE(w.result() == QDialog::Accepted);
    // A name relative to the selected folder is taken.
    w.edtFolder->setText(QStringLiteral("first"));
    w.btnOK->click();
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(failed, std::vector<std::string>{"nowhere"});
  EXPECT_EQ(dlg.Selection(), dir.path + "/first");

  cancel = true;
  Answer([&](TFolderBrowseWindow& w) {
    w.edtFolder->setText(QStringLiteral("/no/such/folder"));
    w.btnOK->click();
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.Selection(), "");
}

TEST_F(FolderBrowseDlgTest, OkStartsAsEnableOKButtonSays) {
  TFolderBrowseDlg dlg;
  dlg.SetEnableOKButton(false);
  Answer([](TFolderBrowseWindow& w) {
    EXPECT_FALSE(w.btnOK->isEnabled());
    w.btnCancel->click();
  });
  dlg.Execute();
  EXPECT_EQ(TFolderBrowseDlg::Version(), "TFolderBrowseDlg 1.0");
}

// The tree cannot hold a folder whose name is not valid UTF-8: such a folder is never shown as some
// other folder nor left out without a word. The dialog says which folders it cannot show, and a preset
// selection among them is said too instead of being taken for another.
TEST_F(FolderBrowseDlgTest, FoldersTheTreeCannotShowAreNamed) {
  const std::string bad = dir.path + "/bad \xff";
  fs::create_directories(bad + "/inner");
  fs::create_directory(dir.path + "/ok");
  const auto said = [](TFolderBrowseWindow& w) { return w.lblNotShown->isVisibleTo(&w) ? w.lblNotShown->text() : QString(); };
  const QString aboutBad = QString::fromStdString(CannotShowText(bad, true));
  const QString aboutInner = QString::fromStdString(CannotShowText(bad + "/inner", true));

  TFolderBrowseDlg dlg;
  dlg.SetSelection(dir.path + "/ok");
  Answer([&](TFolderBrowseWindow& w) {
    EXPECT_EQ(w.SelectedPath(), dir.path + "/ok");
    // The folders beside it are listed as the tree loads them.
    QElapsedTimer clock;
    clock.start();
    while (said(w).isEmpty() && clock.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(5);
    }
    EXPECT_EQ(said(w), aboutBad);
    w.btnCancel->click();
  });
  dlg.Execute();

  dlg.SetSelection(bad + "/inner");
  Answer([&](TFolderBrowseWindow& w) {
    EXPECT_EQ(w.SelectedPath(), "");
    EXPECT_TRUE(said(w).startsWith(aboutInner)) << said(w).toStdString();
    w.btnCancel->click();
  });
  EXPECT_FALSE(dlg.Execute());
}
