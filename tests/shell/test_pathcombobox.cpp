// The path combo box as a user drives it: picking from the list, typing an address and pressing Enter
// or Escape, and a drive pulled from under the shown folder (told directly, and through the change hub
// with a linked list view following).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "shell/core/filenotifier.h"
#include "shell/explorerlistview.h"
#include "shell/pathcombobox.h"
#include "support/fakemachine.h"
#include "support/qtapp.h"

using namespace quorel;

namespace {

class PathComboBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    fs = MakeFakeMachine();
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    box = std::make_unique<TGXPathComboBox>(*ns);
    changes = std::make_unique<QSignalSpy>(box.get(), &TGXPathComboBox::OnChange);
    picks = std::make_unique<QSignalSpy>(box.get(), &TGXPathComboBox::OnPathChange);
  }

  std::string Shown() const { return ns->PathOf(box->PIDL()).value_or(box->DisplayText().toStdString()); }

  void Type(const QString& text, Qt::Key key) {
    QLineEdit* edit = box->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, key);
  }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TGXPathComboBox> box;
  std::unique_ptr<QSignalSpy> changes, picks;
};

TEST_F(PathComboBoxTest, AnAddressAndEnterGoThereATextThatNamesNoFolderIsPutBack) {
  box->SetStyle(psAddress);
  box->show();
  ASSERT_NE(box->lineEdit(), nullptr);
  EXPECT_EQ(box->lineEdit()->text(), "Desktop");

  Type("/media/usb/photos", Qt::Key_Return);
  EXPECT_EQ(Shown(), "/media/usb/photos");
  EXPECT_EQ(box->lineEdit()->text(), "/media/usb/photos");
  EXPECT_EQ(box->count(), 9);  // the eight permanent entries and photos under the stick
  EXPECT_EQ(changes->count(), 1);
  EXPECT_EQ(picks->count(), 1);

  for (const char* text : {"/media/usb/photos/a.png", "no such place", "/etc/none"}) {
    Type(text, Qt::Key_Return);
    EXPECT_EQ(box->lineEdit()->text(), "/media/usb/photos") << text;
  }
  Type("~/pics", Qt::Key_Escape);  // Escape puts the current text back and goes nowhere
  EXPECT_EQ(box->lineEdit()->text(), "/media/usb/photos");
  QTest::keyClicks(box->lineEdit(), "/home");  // typing alone does not navigate
  EXPECT_EQ(changes->count(), 1);
  EXPECT_EQ(picks->count(), 1);

  Type("~/pics", Qt::Key_Enter);
  EXPECT_EQ(Shown(), "/home/u/pics");
  EXPECT_EQ(picks->count(), 2);
}

TEST_F(PathComboBoxTest, APickFromTheListGoesThereAndTellsTheLinkedView) {
  box->SetPIDL(*ns->ParsePath("/media/usb/photos/2024"));
  EXPECT_EQ(changes->count(), 1);
  EXPECT_EQ(picks->count(), 0);  // set from outside: no pick
  box->SetPIDL(*ns->ParsePath("/media/usb/photos/2024"));
  EXPECT_EQ(changes->count(), 1);

  box->show();
  box->showPopup();
  QAbstractItemView* list = box->view();
  const int fileSystem = box->findData(QString("File System"), Qt::UserRole + 2);
  ASSERT_GE(fileSystem, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(fileSystem, 0)).center());
  EXPECT_EQ(Shown(), "/");
  EXPECT_EQ(picks->count(), 1);
  EXPECT_EQ(box->count(), 8);  // the chain under the stick is gone
}

TEST_F(PathComboBoxTest, APulledStickUnderTheShownFolderMovesTheBoxToComputer) {
  box->SetPIDL(*ns->ParsePath("/media/usb/photos"));
  const TItemIdList stick = *ns->ParsePath("/media/usb");
  SetStickMounted(*fs, false);
  ns->FlushCache();
  box->FileChange(TDriveEvent::Removed, stick);
  EXPECT_EQ(box->DisplayText(), "Computer");
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(box->count(), 7);
  EXPECT_EQ(picks->count(), 1);  // the linked view follows
}

TEST_F(PathComboBoxTest, DrivesComingAndGoingReachTheBoxThroughTheChangeHub) {
  TGXChangeHub hub(*ns);
  SetProcessChangeHub(&hub);
  TGXPathComboBox linked(*ns);  // made while the hub exists: it listens to it
  TGXExplorerListView view(*ns);
  view.SetPathComboBox(&linked);
  view.SetDirectory("/media/usb/photos");
  ASSERT_EQ(ns->PathOf(linked.PIDL()).value_or(""), "/media/usb/photos");
  QSignalSpy linkedPicks(&linked, &TGXPathComboBox::OnPathChange);

  SetStickMounted(*fs, false);
  hub.MountsChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return linked.DisplayText() == "Computer"; }, 2000));
  EXPECT_EQ(linked.count(), 7);
  EXPECT_EQ(linkedPicks.count(), 1);
  EXPECT_TRUE(ns->IsEqual(view.FolderPIDL(), TItemIdList::Computer()));  // the view followed the box

  SetStickMounted(*fs, true);
  hub.MountsChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return linked.count() == 8; }, 2000));
  EXPECT_EQ(linked.itemData(4, Qt::UserRole + 2).toString(), "usb");  // back in its place among the drives
  EXPECT_EQ(linked.DisplayText(), "Computer");
  EXPECT_EQ(linkedPicks.count(), 1);

  // Folder events of the hub are not the box's business.
  hub.Post(0x2, *ns->ParsePath("/media/usb/photos/a.png"));
  QCoreApplication::processEvents();
  EXPECT_EQ(linked.count(), 8);
  SetProcessChangeHub(nullptr);
}

}  // namespace
