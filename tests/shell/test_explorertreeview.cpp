// The explorer tree view as a user works it, offscreen: arrowing steps over a drive without a disk
// (and keeps the selection when nothing lies beyond it), the root's alias and a custom root, expand
// buttons with and without non-folders, the linked list already on the new folder when OnChange runs,
// the k and m keys, renaming a folder, expanding an empty drive, and folders made, renamed and given
// their first subfolder by other programs following into an expanded node through the change hub.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "framework/dialogs.h"
#include "shell/core/dragdrop.h"
#include "shell/core/shellcommon.h"
#include "shell/explorerlistinteraction.h"
#include "shell/explorerlistview.h"
#include "shell/explorertreeview.h"
#include "shell/qtfilenotifier.h"
#include "shell/shelldragdrop.h"
#include "support/peers.h"
#include "support/fakemachine.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace stdfs = std::filesystem;

namespace {

std::string Text(QTreeWidgetItem* item) { return item ? item->text(0).toStdString() : "<none>"; }

std::vector<std::string> ChildTexts(QTreeWidgetItem* item) {
  std::vector<std::string> texts;
  for (int i = 0; i < item->childCount(); ++i) texts.push_back(Text(item->child(i)));
  return texts;
}

class TreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    fs = MakeFakeMachine();
    fs->AddFolder("/home/u/pics/holiday");
    fs->AddFolder("/home/u/empty");
    fs->AddFile("/home/u/pics/a.png", "x");
    fs->AddFile("/home/u/notes.txt", "x");
    // Folders on ext4 count their subfolders in their link count.
    fs->Node("/home/u/pics").nlink = 3;
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
  }
  std::unique_ptr<TGXExplorerTreeView> MakeTree() {
    auto tree = std::make_unique<TGXExplorerTreeView>(*ns);
    tree->resize(250, 400);
    tree->show();
    return tree;
  }
  TGXExplorerNode* Node(TGXExplorerTreeView& tree, const std::string& path) {
    return tree.GetNodeFromPIDL(*ns->ParsePath(path), false);
  }
  void Key(QWidget& w, int key) {
    QTest::keyClick(&w, static_cast<Qt::Key>(key), Qt::NoModifier);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
};

// Computer's drives: "/", /home, the stick without a disk, and a data disk sorted after it or not.
// Arrowing steps over the stick both ways; with nothing beyond it the selection stays where it was.
TEST_F(TreeTest, ArrowingStepsOverADriveWithoutADisk) {
  for (const bool dataDisk : {true, false}) {
    std::string table =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "3 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "4 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n";
    if (dataDisk) table += "5 1 8:33 / /mnt/zdata rw - ext4 /dev/sdc1 rw\n";
    fs->AddFile("/proc/self/mountinfo", table);
    auto& dev = fs->AddNode("/dev/sdc1", TFileType::BlockDevice);
    dev.rdevMajor = 8;
    dev.rdevMinor = 33;
    fs->AddFolder("/mnt/zdata");
    ns->FlushCache();
    fs->Fail("Space", "/media/usb", ENOMEDIUM);
    auto tree = MakeTree();
    tree->SetRootFolder(TGXRootFolder::rDrives);
    TGXExplorerNode* usb = Node(*tree, "/media/usb");
    TGXExplorerNode* home = Node(*tree, "/home");
    ASSERT_TRUE(usb && home);
    ASSERT_TRUE(tree->IsEmptyDrive(usb));
    ASSERT_EQ(tree->itemAbove(usb), home);
    tree->setCurrentItem(home);
    tree->setFocus();
    Key(*tree, Qt::Key_Down);
    if (dataDisk) {
      TGXExplorerNode* data = Node(*tree, "/mnt/zdata");
      ASSERT_EQ(tree->itemBelow(usb), data);
      EXPECT_EQ(Text(tree->currentItem()), Text(data));
      Key(*tree, Qt::Key_Up);
      EXPECT_EQ(Text(tree->currentItem()), Text(home));
    } else {
      ASSERT_EQ(tree->itemBelow(usb), nullptr);
      EXPECT_EQ(Text(tree->currentItem()), Text(home)) << "nothing below the stick: the selection stays";
    }
    EXPECT_TRUE(tree->selectedItems().size() == 1 && tree->selectedItems()[0] == tree->currentItem());
  }
}

TEST_F(TreeTest, ExpandingADriveWithoutADiskSaysSoAndStaysClosed) {
  fs->Fail("Space", "/media/usb", ENOMEDIUM);
  auto tree = MakeTree();
  tree->SetRootFolder(TGXRootFolder::rDrives);
  TGXExplorerNode* usb = Node(*tree, "/media/usb");
  ASSERT_TRUE(usb);
  TScriptedMessages messages;
  tree->expandItem(usb);
  EXPECT_FALSE(usb->isExpanded());
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "No disk in drive");
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_EQ(usb->childCount(), 0);
}

// A click on the stick's node reads it again while a disk is in; once the disk is gone its nodes go
// and the selection moves on to the next node.
TEST_F(TreeTest, AClickOnARemovableDriveFollowsItsDisk) {
  fs->AddFile("/sys/dev/block/8:17/removable", "1\n");
  ns->FlushCache();
  auto tree = MakeTree();
  tree->SetRootFolder(TGXRootFolder::rDrives);
  TGXExplorerNode* usb = Node(*tree, "/media/usb");
  ASSERT_TRUE(usb);
  tree->expandItem(usb);
  ASSERT_EQ(ChildTexts(usb), std::vector<std::string>{"photos"});
  fs->AddFolder("/media/usb/scans");
  auto click = [&] {
    tree->setCurrentItem(usb);
    emit tree->itemClicked(usb, 0);  // what a click on the node reports
  };
  click();
  EXPECT_EQ(ChildTexts(usb), (std::vector<std::string>{"photos", "scans"}));
  EXPECT_EQ(tree->currentItem(), usb);
  fs->Fail("Space", "/media/usb", ENOMEDIUM);
  tree->collapseItem(usb);
  click();
  EXPECT_EQ(usb->childCount(), 0);
  EXPECT_NE(tree->currentItem(), usb);
  EXPECT_NE(tree->currentItem(), nullptr);
}

TEST_F(TreeTest, RootAliasCustomRootAndItsFailure) {
  auto tree = MakeTree();
  const std::string desktopName = Text(tree->RootNode());
  const std::vector<std::string> children = ChildTexts(tree->RootNode());
  tree->SetRootAlias("Start here");
  EXPECT_EQ(Text(tree->RootNode()), "Start here");
  EXPECT_EQ(ChildTexts(tree->RootNode()), children);  // only the root's text
  tree->SetRootAlias("");
  EXPECT_EQ(Text(tree->RootNode()), desktopName);

  tree->SetCustomRootDirectory("/home/u/pics");
  EXPECT_EQ(tree->RootFolder(), TGXRootFolder::rCustom);
  ASSERT_TRUE(tree->RootNode());
  EXPECT_EQ(ns->PathOf(tree->RootNode()->AbsoluteList()), "/home/u/pics");
  EXPECT_TRUE(tree->RootNode()->isExpanded());
  EXPECT_EQ(ChildTexts(tree->RootNode()), std::vector<std::string>{"holiday"});

  try {
    tree->SetCustomRootDirectory("/home/u/missing");
    ADD_FAILURE() << "no error";
  } catch (const EExplorerTreeError& e) {
    EXPECT_STREQ(e.what(), "Could not retrieve PIDL for custom folder");
  }
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(TreeTest, ExpandButtonsFollowTheFolderTypes) {
  const struct {
    TGXFolderTypes types;
    bool emptyHasButton;        // /home/u/empty before it is opened
    bool holidayHasButton;      // /home/u/pics/holiday (empty too, under pics)
    bool emptyButtonAfterOpen;  // found empty
  } cases[] = {
      {ftFolders | ftIncludeSystem, false, false, false},
      {ftFolders | ftNonFolders | ftIncludeSystem, true, true, false},
  };
  for (const auto& c : cases) {
    auto tree = MakeTree();
    tree->SetFolderTypes(c.types);
    tree->SetCustomRootDirectory("/home/u");
    TGXExplorerNode* empty = Node(*tree, "/home/u/empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator, c.emptyHasButton) << int(c.types);
    TGXExplorerNode* pics = Node(*tree, "/home/u/pics");
    EXPECT_EQ(pics->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator) << int(c.types);
    tree->expandItem(empty);
    EXPECT_EQ(empty->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator, c.emptyButtonAfterOpen);
    // Files are nodes only with non-folders.
    const auto names = ChildTexts(tree->RootNode());
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), (c.types & ftNonFolders) ? 1 : 0);
  }
}

TEST_F(TreeTest, TheLinkedListShowsTheNewFolderBeforeOnChange) {
  auto tree = MakeTree();
  TGXExplorerListView list(*ns);
  tree->SetListView(&list);
  tree->SetCustomRootDirectory("/home/u");
  std::vector<std::string> seen;
  tree->OnChange = [&](TGXExplorerNode* node) {
    seen.push_back(list.Directory() + " | " + (node ? Text(node) : "none"));
  };
  tree->setCurrentItem(Node(*tree, "/home/u/pics"));
  EXPECT_EQ(seen, std::vector<std::string>{"/home/u/pics | pics"});
  EXPECT_EQ(tree->GetSelectedPath(), "/home/u/pics");
  tree->setCurrentItem(nullptr);
  EXPECT_EQ(list.Directory(), "");
  EXPECT_EQ(tree->GetSelectedPath(), "");
}

TEST_F(TreeTest, KOpensTheSelectedNodeAndMClosesItWithEverythingBelow) {
  auto tree = MakeTree();
  tree->SetCustomRootDirectory("/home/u");
  TGXExplorerNode* pics = Node(*tree, "/home/u/pics");
  tree->setCurrentItem(pics);
  tree->setFocus();
  QTest::keyClicks(tree.get(), "k");
  EXPECT_TRUE(pics->isExpanded());
  tree->setCurrentItem(tree->RootNode());
  QTest::keyClicks(tree.get(), "K");  // upper case does nothing
  EXPECT_TRUE(tree->RootNode()->isExpanded());
  EXPECT_TRUE(pics->isExpanded());
  QTest::keyClicks(tree.get(), "m");
  EXPECT_FALSE(tree->RootNode()->isExpanded());
  EXPECT_FALSE(pics->isExpanded());
}

TEST_F(TreeTest, RenamingAFolderRenamesItsItemOrSaysWhyNot) {
  fs->AddFolder("/home/u/taken");
  auto tree = MakeTree();
  tree->SetCustomRootDirectory("/home/u");
  TGXExplorerNode* pics = Node(*tree, "/home/u/pics");
  EXPECT_FALSE(tree->RenameNode(pics, "photos")) << "renaming needs tvoAllowRename";
  tree->SetOptions(tvoAllowRename);
  EXPECT_TRUE(tree->CanRename(pics));
  EXPECT_TRUE(tree->RenameNode(pics, "photos"));
  EXPECT_EQ(Text(pics), "photos");
  EXPECT_TRUE(fs->Exists("/home/u/photos/holiday"));
  EXPECT_EQ(ns->PathOf(pics->AbsoluteList()), "/home/u/photos");
  {
    TScriptedMessages messages;
    EXPECT_FALSE(tree->RenameNode(pics, "taken"));
    EXPECT_EQ(messages.Requests().size(), 1u);
  }
  EXPECT_EQ(Text(pics), "photos");
  EXPECT_TRUE(fs->Exists("/home/u/photos"));
}

// Real folders: another program makes a folder and renames it; the expanded node follows both. The new
// folder shows without an expand button; when the program makes its first subfolder, while it is still
// closed, the button appears (as it does for a folder listed when the node was opened).
TEST(TreeOnDisk, FoldersMadeRenamedAndFilledByOtherProgramsFollowInAnExpandedNode) {
  TestApp();
  TTempDir tmp;
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TQtChangeHub hub(ns);
  stdfs::create_directories(tmp.File("top/old"));
  TGXExplorerTreeView tree(ns);
  tree.SetCustomRootDirectory(tmp.File("top"));
  TGXExplorerNode* root = tree.RootNode();
  ASSERT_TRUE(root->isExpanded());
  auto await = [&](const std::vector<std::string>& wanted) {
    for (int i = 0; i < 250 && ChildTexts(root) != wanted; ++i) QTest::qWait(20);
    return ChildTexts(root);
  };
  ASSERT_EQ(RunProgram({"mkdir", tmp.File("top/made")}), 0);
  EXPECT_EQ(await({"made", "old"}), (std::vector<std::string>{"made", "old"}));
  ASSERT_EQ(RunProgram({"mv", tmp.File("top/made"), tmp.File("top/renamed")}), 0);
  EXPECT_EQ(await({"old", "renamed"}), (std::vector<std::string>{"old", "renamed"}));
  TGXExplorerNode* old = tree.FindNode(*ns.ParsePath(tmp.File("top/old")));
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->HasButton());
  ASSERT_EQ(RunProgram({"mkdir", tmp.File("top/old/inner")}), 0);
  auto awaitButton = [&](TGXExplorerNode* node) {
    for (int i = 0; i < 250 && !node->HasButton(); ++i) QTest::qWait(20);
    return node->HasButton();
  };
  EXPECT_TRUE(awaitButton(old));
  ASSERT_EQ(RunProgram({"rm", "-r", tmp.File("top/old")}), 0);
  EXPECT_EQ(await({"renamed"}), std::vector<std::string>{"renamed"});

  TGXExplorerNode* renamed = tree.FindNode(*ns.ParsePath(tmp.File("top/renamed")));
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(renamed->HasButton());
  QTest::qWait(300);
  ASSERT_EQ(RunProgram({"mkdir", tmp.File("top/renamed/sub2")}), 0);
  EXPECT_TRUE(awaitButton(renamed));
  tree.expandItem(renamed);
  EXPECT_EQ(ChildTexts(renamed), std::vector<std::string>{"sub2"});
}

}  // namespace

// A file dragged from elsewhere and dropped on a folder's node lands in that folder; without drag and
// drop in the options the tree takes no drop.
TEST(TreeOnDisk, AFileDroppedOnAFolderNodeGoesIntoThatFolder) {
  TestApp();
  TTempDir tmp;
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  stdfs::create_directories(tmp.File("top/a"));
  stdfs::create_directories(tmp.File("top/b"));
  stdfs::create_directories(tmp.File("elsewhere"));
  WriteFileBytes(tmp.File("elsewhere/f.txt"), "dropped");
  TGXExplorerTreeView tree(ns);
  tree.resize(300, 300);
  tree.show();
  tree.SetCustomRootDirectory(tmp.File("top"));
  TGXExplorerNode* b = tree.GetNodeFromPIDL(*ns.ParsePath(tmp.File("top/b")), false);
  ASSERT_TRUE(b);
  const TItemIdList item = ns.ParsePath(tmp.File("elsewhere/f.txt"))->Last();
  auto drop = [&] {
    std::unique_ptr<QMimeData> data(MakeShellMimeData(MakeDragData(ns, *ns.ParsePath(tmp.File("elsewhere")), {&item, 1})));
    const QPointF at = tree.visualItemRect(b).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(tree.viewport(), &dropped);
    return dropped.isAccepted();
  };
  EXPECT_FALSE(drop());
  EXPECT_FALSE(stdfs::exists(tmp.File("top/b/f.txt")));
  tree.SetOptions(tvoDragDrop);
  EXPECT_TRUE(drop());
  EXPECT_EQ(ReadFileBytes(tmp.File("top/b/f.txt")), "dropped");
  EXPECT_TRUE(stdfs::exists(tmp.File("elsewhere/f.txt")));  // Ctrl: a copy
}

// The context menu of the selected node offers the folder's commands; its rename entry starts the
// in-place edit, and the edited name renames the folder on disk.
TEST(TreeOnDisk, TheContextMenusRenameEntryEditsTheNodeAndRenamesTheFolder) {
  TestApp();
  TTempDir tmp;
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  stdfs::create_directories(tmp.File("top/old"));
  TGXExplorerTreeView tree(ns);
  tree.resize(300, 300);
  tree.show();
  tree.SetOptions(tvoContextMenu | tvoAllowRename);
  tree.SetCustomRootDirectory(tmp.File("top"));
  TGXExplorerNode* node = tree.GetNodeFromPIDL(*ns.ParsePath(tmp.File("top/old")), false);
  ASSERT_TRUE(node);
  tree.setCurrentItem(node);
  std::vector<std::string> offered;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      offered.push_back(action->data().toString().toStdString());
      if (offered.back() == "rename") menu->setActiveAction(action);
    }
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const QPoint at = tree.visualItemRect(node).center();
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(tree.viewport(), &request);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "rename"), offered.end());
  auto* editor = tree.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "the rename entry starts the in-place edit";
  editor->setText("new");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Text(node), "new");
  EXPECT_TRUE(stdfs::is_directory(tmp.File("top/new")));
  EXPECT_FALSE(stdfs::exists(tmp.File("top/old")));
}
