// The shell commands as a user meets them, offscreen: the context menu and its rename entry, the
// command event around every command, Copy, Cut and Paste through the clipboard, the overwrite
// question, Delete into the trash, Properties, Open through the desktop launcher; drag data, drop
// effects and drops; scrolling while a drag hovers; the drag image of several items; tree nodes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "platform/launcher.h"
#include "shell/core/shellprovider.h"
#include "shell/gxtreenode.h"
#include "shell/shelldragdrop.h"
#include "shell/shellverbs.h"
#include "shell/windowblock.h"
#include "shell/core/changefollower.h"
#include "shell/core/threadfilenotifier.h"
#include "support/peers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Every option flag is set, so a menu offers each verb the selection allows.
constexpr TGXETVOptions kAll = tvoContextMenu | tvoAllowRename | tvoAllowDelete | tvoAllowCopy | tvoAllowCut |
                               tvoAllowPaste | tvoAllowExecute | tvoDragDrop;

// Chooses the entry with Verb in the next popup menu (as a user would: highlight it, press Return), or
// closes the menu with Escape when Verb is empty. Records the verbs the menu offered.
void ChooseInNextMenu(const std::string& verb, std::vector<std::string>* offered = nullptr) {
  // The timer fires only once the event loop runs again. That happens while the menu is open,
  // because ShellContextMenu returns its verb only after the menu closes.
  QTimer::singleShot(0, [verb, offered] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed ASSERT here returns from the lambda only. The menu then stays open.
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      // Each action's data holds its verb. offered records every verb in menu order, with
      // separators skipped.
      if (offered) offered->push_back(action->data().toString().toStdString());
      // Highlighting the matching action makes Return trigger it. Escape, with an empty verb,
      // closes the menu and makes ShellContextMenu return "".
      if (!verb.empty() && action->data().toString().toStdString() == verb) menu->setActiveAction(action);
    }
    QTest::keyClick(menu, verb.empty() ? Qt::Key_Escape : Qt::Key_Return);
  });
}

class ShellVerbsTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // The clipboard is cleared so files left on it by an earlier test do not add a Paste entry.
    QGuiApplication::clipboard()->clear();
    src = tmp.File("src");
    dst = tmp.File("dst");
    fs::create_directories(src + "/sub");
    fs::create_directories(dst);
    WriteFileBytes(src + "/a.txt", "alpha");
    WriteFileBytes(src + "/b.txt", "beta");
    ns = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    // Every file-change notice is collected in changes. The previous poster is kept so TearDown
    // can restore it before this fixture's vector is destroyed.
    previousPoster = SetFileChangePoster([this](const TFileOpChange& c) { changes.push_back(c); });
  }
  void TearDown() override { SetFileChangePoster(previousPoster); }

  // An empty list of names describes the folder's own background, which is the selection Paste
  // applies to.
  TShellItems Items(const std::string& folder, const std::vector<std::string>& names) {
    TShellItems items;
    items.ns = ns.get();
    items.folder = *ns->ParsePath(folder);
    const auto bound = ns->Bind(items.folder);
    for (const std::string& name : names) items.items.push_back(*bound->ParseDisplayName(name));
    return items;
  }

  // Members are built in declaration order. Putting this first starts the application before
  // owner, the widget declared last.
  bool app_ = (TestApp(), true);  // before any widget
  TTempWorkFolder tmp;  // also the data home, where the trash goes
  // HOME is set after tmp exists, so the trash's data home lies inside the temporary folder.
  TScopedEnv home_{"HOME", tmp.path.c_str()};
  std::string src, dst;
  std::unique_ptr<TShellNamespace> ns;
  std::vector<TFileOpChange> changes;
  TFileChangePoster previousPoster;
  QWidget owner;
};

TEST_F(ShellVerbsTest, TheMenuOffersWhatOptionsAllowAndItsRenameEntryStartsTheEdit) {
  int renames = 0;
  std::vector<std::pair<std::string, bool>> events;
  // The second callback runs before and after each command, with after set to false and then true.
  // Clearing proceed in the before call cancels the command.
  TShellCommandOptions options{kAll, [&] { ++renames; },
                               [&](const std::string& verb, bool after, bool&) { events.emplace_back(verb, after); }};
  std::vector<std::string> offered;
  ChooseInNextMenu("rename", &offered);
  // ShellContextMenu returns the verb of the chosen entry.
  EXPECT_EQ(ShellContextMenu(&owner, QPoint(10, 10), Items(src, {"a.txt"}), options), "rename");
  EXPECT_EQ(offered, (std::vector<std::string>{"open", "cut", "copy", "delete", "rename", "properties"}));
  EXPECT_EQ(renames, 1);
  // Rename still raises the command event on both sides of the edit start.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{"rename", false}, {"rename", true}}));
  // Choosing rename only starts the edit through the callback, so the file keeps its name.
  EXPECT_TRUE(fs::exists(src + "/a.txt"));

  // Several items: no rename entry; the folder's empty space with files on the clipboard: Paste only.
  offered.clear();
  ChooseInNextMenu("", &offered);
  EXPECT_EQ(ShellContextMenu(&owner, QPoint(10, 10), Items(src, {"a.txt", "b.txt"}), options), "");
  EXPECT_EQ(offered, (std::vector<std::string>{"open", "cut", "copy", "delete", "properties"}));
  PutFilesOnClipboard({src + "/a.txt"}, false);
  offered.clear();
  ChooseInNextMenu("", &offered);
  ShellContextMenu(&owner, QPoint(10, 10), Items(dst, {}), options);
  EXPECT_EQ(offered, std::vector<std::string>{"paste"});
  // Only Copy allowed.
  offered.clear();
  ChooseInNextMenu("", &offered);
  // Even with only Copy allowed, Properties stays on the menu.
  ShellContextMenu(&owner, QPoint(10, 10), Items(src, {"a.txt"}), {tvoAllowCopy, {}, {}});
  EXPECT_EQ(offered, (std::vector<std::string>{"copy", "properties"}));
}

TEST_F(ShellVerbsTest, CopyAndCutPutThreeFormatsAndTheCommandEventMayCancel) {
  bool allow = false;
  std::vector<std::string> seen;
  TShellCommandOptions options{kAll, {}, [&](const std::string& verb, bool after, bool& proceed) {
                                 seen.push_back(verb + (after ? " after" : " before"));
                                 if (!after) proceed = allow;
                               }};
  // The before event refuses the command. There is no after event, InvokeVerb returns false, and
  // the clipboard gets no files.
  EXPECT_FALSE(InvokeVerb(&owner, "copy", Items(src, {"a.txt"}), options));
  EXPECT_EQ(seen, std::vector<std::string>{"copy before"});
  EXPECT_FALSE(ClipboardHasFiles());

  allow = true;
  EXPECT_TRUE(InvokeVerb(&owner, "cut", Items(src, {"a.txt", "sub"}), options));
  EXPECT_EQ(seen.back(), "cut after");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const std::string a = "file://" + src + "/a.txt", sub = "file://" + src + "/sub";
  // The uri-list ends each URI with CRLF and plain text ends each path with LF. The GNOME format
  // starts with "cut" or "copy" and has no newline after its last URI.
  EXPECT_EQ(data->data(kUriListMime).toStdString(), a + "\r\n" + sub + "\r\n");
  EXPECT_EQ(data->data(kPlainTextMime).toStdString(), src + "/a.txt\n" + src + "/sub\n");
  EXPECT_EQ(data->data(kGnomeCopiedFilesMime).toStdString(), "cut\n" + a + "\n" + sub);
}

TEST_F(ShellVerbsTest, PasteCopiesOrMovesWhatWasCutAndAsksBeforeReplacing) {
  const TShellCommandOptions options{kAll, {}, {}};
  PutFilesOnClipboard({src + "/a.txt"}, false);
  // Paste copies the file and leaves the source in place. It posts one change, for the new file.
  EXPECT_TRUE(InvokeVerb(&owner, "paste", Items(dst, {}), options));
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "alpha");
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].path, dst + "/a.txt");

  // Pasting again asks; No keeps the file there.
  WriteFileBytes(dst + "/a.txt", "edited");
  {
    // Message boxes are answered from this script instead of being shown, and each request is
    // recorded.
    TScriptedMessages messages;
    messages.Answer(mrNo);
    InvokeVerb(&owner, "paste", Items(dst, {}), options);
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].caption, "Overwrite");
    EXPECT_EQ(messages.Requests()[0].text, dst + "/a.txt already exists.\nDo you want to overwrite it?");
    // The overwrite question offers Yes, No and Cancel, and No leaves the edited content alone.
    EXPECT_EQ(messages.Requests()[0].buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "edited");
  }

  // Cut and paste into a folder item moves, and the clipboard is emptied.
  PutFilesOnClipboard({src + "/b.txt"}, true);
  // Pasting onto a folder item targets that folder instead of the selection's own folder.
  EXPECT_TRUE(InvokeVerb(&owner, "paste", Items(src, {"sub"}), options));
  EXPECT_EQ(ReadFileBytes(src + "/sub/b.txt"), "beta");
  EXPECT_FALSE(fs::exists(src + "/b.txt"));
  EXPECT_FALSE(ClipboardHasFiles());
}

TEST_F(ShellVerbsTest, FailuresAreReportedInOneErrorBox) {
  fs::create_directories(dst + "/sub");
  PutFilesOnClipboard({src + "/sub", src + "/missing"}, false);
  TScriptedMessages messages;
  // Both failures, an existing folder and a missing source, are joined by a newline into one Error
  // box, and PasteFiles returns false.
  EXPECT_FALSE(PasteFiles(&owner, dst));
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_EQ(messages.Requests()[0].text, "Cannot copy \"" + src + "/sub\": \"" + dst + "/sub\" already exists.\n" +
                                             "Cannot copy \"" + src + "/missing\": No such file or directory");
}

TEST_F(ShellVerbsTest, DeleteAsksAndMovesIntoTheTrash) {
  const TShellCommandOptions options{kAll, {}, {}};
  TScriptedMessages messages;
  messages.Answer(mrNo);
  // No cancels the command, so InvokeVerb returns false and nothing moves.
  EXPECT_FALSE(InvokeVerb(&owner, "delete", Items(src, {"a.txt"}), options));
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  messages.Answer(mrYes);
  EXPECT_TRUE(InvokeVerb(&owner, "delete", Items(src, {"a.txt", "sub"}), options));
  ASSERT_EQ(messages.Requests().size(), 2u);
  // One item is named in the question. Several items are counted instead.
  EXPECT_EQ(messages.Requests()[0].text, "Are you sure you want to move \"a.txt\" to the trash?");
  EXPECT_EQ(messages.Requests()[1].text, "Are you sure you want to move these 2 items to the trash?");
  EXPECT_EQ(messages.Requests()[1].caption, "Confirmation");
  EXPECT_FALSE(fs::exists(src + "/a.txt"));
  // Deleted items land under the data home's Trash/files, with their content intact.
  EXPECT_EQ(ReadFileBytes(tmp.DataHome() + "/Trash/files/a.txt"), "alpha");
  EXPECT_TRUE(fs::is_directory(tmp.DataHome() + "/Trash/files/sub"));
  // One change is posted per deleted item, and the second one marks the deleted folder.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].kind, TFileOpChange::TKind::Deleted);
  EXPECT_TRUE(changes[1].folder);
}

TEST_F(ShellVerbsTest, PropertiesAndOpen) {
  const TShellCommandOptions options{kAll, {}, {}};
  {
    TScriptedMessages messages;
    EXPECT_TRUE(InvokeVerb(&owner, "properties", Items(src, {"a.txt"}), options));
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].caption, "Properties");
    // The comparison with rfind at position 0 checks only a prefix. Lines after the size are not
    // checked.
    EXPECT_EQ(messages.Requests()[0].text.rfind("Name: a.txt\nType: plain text document\nFolder: " + src +
                                                    "\nSize: 5 bytes\n",
                                                0),
              0u);
  }
  // While the fake launcher exists, Open records a request instead of starting anything.
  platform::FakeDesktopLauncher launcher;
  EXPECT_TRUE(InvokeVerb(&owner, "open", Items(src, {"a.txt", "sub"}), options));
  // There is one launcher request per selected item, folders included.
  ASSERT_EQ(launcher.requests.size(), 2u);
  EXPECT_EQ(launcher.requests[0].kind, platform::FakeDesktopLauncher::Kind::File);
  EXPECT_EQ(launcher.requests[0].args, std::vector<std::string>{src + "/a.txt"});
  EXPECT_TRUE(launcher.Programs().empty());  // nothing is started directly
  // An unknown verb does nothing and returns false.
  EXPECT_FALSE(InvokeVerb(&owner, "unknown", Items(src, {"a.txt"}), options));
}

TEST_F(ShellVerbsTest, DragDataDropEffectsAndDrops) {
  const TShellItems items = Items(src, {"a.txt", "b.txt"});
  const TDragData data = MakeDragData(*ns, items.folder, items.items);
  std::unique_ptr<QMimeData> mime(MakeShellMimeData(data));
  // The shell id list comes first, then the uri-list, then plain text.
  EXPECT_EQ(mime->formats(), (QStringList{kShellIdListMime, kUriListMime, kPlainTextMime}));

  // Within one file system a drop moves; Ctrl copies, Ctrl+Shift links; onto their own folder, nothing.
  EXPECT_EQ(DropActionFor(*ns, mime.get(), dst, Qt::NoModifier), Qt::MoveAction);
  EXPECT_EQ(DropActionFor(*ns, mime.get(), dst, Qt::ControlModifier), Qt::CopyAction);
  EXPECT_EQ(DropActionFor(*ns, mime.get(), dst, Qt::ControlModifier | Qt::ShiftModifier), Qt::LinkAction);
  EXPECT_EQ(DropActionFor(*ns, mime.get(), src, Qt::NoModifier), Qt::IgnoreAction);
  // An empty target path gets IgnoreAction.
  EXPECT_EQ(DropActionFor(*ns, mime.get(), "", Qt::NoModifier), Qt::IgnoreAction);

  // PerformShellDrop returns the action it carried out, and a copy leaves the sources in place.
  EXPECT_EQ(PerformShellDrop(&owner, *ns, mime.get(), dst, Qt::CopyAction, QPoint()), Qt::CopyAction);
  EXPECT_EQ(ReadFileBytes(dst + "/b.txt"), "beta");
  EXPECT_TRUE(fs::exists(src + "/b.txt"));
  // dst is emptied so the move finds no existing files and raises no overwrite question.
  fs::remove(dst + "/a.txt");
  fs::remove(dst + "/b.txt");
  EXPECT_EQ(PerformShellDrop(&owner, *ns, mime.get(), dst, Qt::MoveAction, QPoint()), Qt::MoveAction);
  EXPECT_FALSE(fs::exists(src + "/a.txt"));
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "alpha");

  // Data from another program: a uri-list only; a hostile block beside it drops nothing.
  QMimeData foreign;
  foreign.setData(kUriListMime, QByteArray::fromStdString(PathToFileUrl(dst + "/a.txt") + "\r\n"));
  // Data with only a uri-list, dropped on another folder of the same file system, moves.
  EXPECT_EQ(DropActionFor(*ns, &foreign, src + "/sub", Qt::NoModifier), Qt::MoveAction);
  // Adding this five-byte id-list block beside the same uri-list turns both the effect and the
  // drop into IgnoreAction. The file stays in dst.
  foreign.setData(kShellIdListMime, QByteArray("\x01\x00\x00\x00\xff", 5));
  EXPECT_EQ(DropActionFor(*ns, &foreign, src + "/sub", Qt::NoModifier), Qt::IgnoreAction);
  EXPECT_EQ(PerformShellDrop(&owner, *ns, &foreign, src + "/sub", Qt::MoveAction, QPoint()), Qt::IgnoreAction);
  EXPECT_TRUE(fs::exists(dst + "/a.txt"));
}

TEST_F(ShellVerbsTest, RightButtonDropMenuOffersTheAllowedEffects) {
  std::vector<std::string> captions;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) captions.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    // actions()[2] is the third entry, "Create &Link Here", because no separator comes before it.
    menu->setActiveAction(menu->actions()[2]);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // Only copy and link are allowed, so Move appears disabled and choosing Link returns deLink.
  EXPECT_EQ(AskDropEffect(&owner, deCopy | deLink, QPoint(5, 5)), deLink);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Copy Here", "&Move Here (off)", "Create &Link Here", "Cancel"}));
}

TEST_F(ShellVerbsTest, DragScrollMovesTheViewAtMostEvery30ms) {
  QListWidget list;
  for (int i = 0; i < 200; ++i) list.addItem(QString::number(i));
  list.resize(200, 150);
  list.show();
  int64_t now = 0;
  // The clock is injected, so the 30 ms limit is checked without waiting.
  TDragScrollDriver driver(&list, [&] { return now; });
  const int height = list.viewport()->height();
  // The hover point is 5 px above the viewport's bottom edge, which asks for a downward scroll.
  driver.Hover(QPoint(50, height - 5));
  EXPECT_FALSE(driver.Tick());  // the first step only notes the time
  for (int i = 1; i <= 3; ++i) {
    now += 50;
    EXPECT_TRUE(driver.Tick());
    // Each tick that is 50 ms after the last one scrolls by one single step.
    EXPECT_EQ(list.verticalScrollBar()->value(), i * list.verticalScrollBar()->singleStep());
  }
  now += 10;
  // Only 10 ms have passed since the last scroll, which is under 30 ms, so there is no step.
  EXPECT_FALSE(driver.Tick());
  driver.Hover(QPoint(50, height / 2));
  now += 50;
  // From the middle of the view, even after 50 ms, nothing scrolls.
  EXPECT_FALSE(driver.Tick());
  driver.Stop();
}

TEST(MultiDragImage, PaperStackAndCountOnTransparentOlive) {
  TestApp();
  QFont font = QApplication::font();
  // Without antialiasing, text pixels are either opaque or transparent, so the image can be
  // compared pixel by pixel with text drawn alone.
  font.setStyleStrategy(QFont::NoAntialias);
  const QPixmap pixmap = CreateMultiDragImage(3, font);
  const QFontMetrics metrics(font);
  // The picture's width is the text's advance plus 20 pixels. Its height is at least 16 pixels,
  // the height of the paper stack.
  EXPECT_EQ(pixmap.width(), metrics.horizontalAdvance("3 objects") + 20);
  EXPECT_EQ(pixmap.height(), std::max(16, metrics.height()));
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(image.pixel(0, 15)), 0);    // olive around the papers
  EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));  // the front paper
  // Column 17 is a transparent gap between the papers and the text.
  EXPECT_EQ(qAlpha(image.pixel(17, image.height() / 2)), 0);
  // The text: some opaque pixels right of the picture, matching "3 objects" drawn alone.
  QImage text(image.size(), QImage::Format_ARGB32);
  text.fill(Qt::transparent);
  QPainter painter(&text);
  painter.setFont(font);
  // The reference text is drawn at x = 18, left-aligned and vertically centred, matching where the
  // image's text is expected.
  painter.drawText(QRect(18, 0, image.width() - 19, image.height()), Qt::AlignLeft | Qt::AlignVCenter, "3 objects");
  painter.end();
  int inked = 0, mismatched = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 18; x < image.width(); ++x) {
      const bool want = qAlpha(text.pixel(x, y)) > 0;
      const bool got = qAlpha(image.pixel(x, y)) > 0;
      inked += got;
      mismatched += want != got;
    }
  // More than 20 inked pixels rule out an image with no text at all. Zero mismatches require the
  // same glyph pixels.
  EXPECT_GT(inked, 20);
  EXPECT_EQ(mismatched, 0);
}

TEST_F(ShellVerbsTest, TreeNodesBindLazilyAndSortAsTheirFolder) {
  fs::create_directories(src + "/alpha");
  fs::create_directories(src + "/Beta");
  QTreeWidget tree;
  auto* top = new TGXTreeNode(*ns, *ns->ParsePath(src));
  top->setText(0, "src");
  tree.addTopLevelItem(top);
  for (const char* name : {"Beta", "sub", "alpha"}) {
    // A child's absolute list is its parent's list plus the item parsed in the parent's folder.
    auto* node = new TGXTreeNode(*ns, top->AbsoluteList() + *top->GetFolder().ParseDisplayName(name));
    node->setText(0, name);
    top->addChild(node);
  }
  tree.setSortingEnabled(true);
  // Sorting compares the nodes through their folder's collation, not by bytes.
  tree.sortByColumn(0, Qt::AscendingOrder);
  // Byte order would put "Beta" first; the folder orders names ignoring case.
  ASSERT_EQ(top->childCount(), 3);
  EXPECT_EQ(top->child(0)->text(0), "alpha");
  EXPECT_EQ(top->child(1)->text(0), "Beta");
  EXPECT_EQ(top->child(2)->text(0), "sub");

  auto* alpha = static_cast<TGXTreeNode*>(top->child(0));
  // A child's parent folder is the very object its parent node holds.
  EXPECT_EQ(alpha->GetParentFolder(), &top->GetFolder());
  EXPECT_EQ(alpha->GetFolder().Path(), src + "/alpha");
  EXPECT_EQ(CompareTreeNodes(alpha, alpha), 0);
  // A null node compares equal, just as a node compared with itself does.
  EXPECT_EQ(CompareTreeNodes(alpha, nullptr), 0);

  // A folder removed before its node was bound: "Invalid Folder".
  auto* sub = static_cast<TGXTreeNode*>(top->child(2));
  // The node is bound only on its first GetFolder call. Removing the folder before that makes the
  // binding fail.
  fs::remove(src + "/sub");
  try {
    sub->GetFolder();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid Folder");
  }
  // A renamed folder's node names its children under the new list.
  auto* child = new TGXTreeNode(*ns, alpha->AbsoluteList() + *TItemIdList::MakeItem(TItemKind::Item, "x"));
  alpha->addChild(child);
  fs::rename(src + "/alpha", src + "/gamma");
  // Only the parent's list is replaced. The child's absolute list is resolved through it, so the
  // child follows the new name.
  alpha->SetAbsoluteList(top->AbsoluteList() + *top->GetFolder().ParseDisplayName("gamma"));
  EXPECT_EQ(ns->PathOf(child->AbsoluteList()), src + "/gamma/x");
  EXPECT_EQ(alpha->GetFolder().Path(), src + "/gamma");
}

TEST(WindowBlock, ReportsDuringAModalBoxRunOnceItCloses) {
  TestApp();
  QWidget window;
  window.show();
  TFolderChangeGate gate;
  std::vector<TFolderRefresh> refreshes;
  // The callback runs when the window stops being blocked, and it records what the gate says then.
  TWindowBlockTracker tracker(&window, [&] { refreshes.push_back(gate.Unblocked()); });
  EXPECT_FALSE(tracker.Blocked());
  // When the window is not blocked, a size report asks at once for a details refresh.
  EXPECT_EQ(gate.Report(nfSize, false, tracker.Blocked()), TFolderRefresh::Details);

  QDialog box;
  box.setModal(true);
  box.show();
  // The event loop must run before the tracker can see the modal box.
  QApplication::processEvents();
  EXPECT_TRUE(tracker.Blocked());
  // A report made while the window is blocked is held back, and no refresh runs yet.
  EXPECT_EQ(gate.Report(nfFileName, false, tracker.Blocked()), TFolderRefresh::None);
  EXPECT_TRUE(refreshes.empty());
  box.close();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(tracker.Blocked());
  // The held-back name change comes out as one full refresh after the box closes.
  EXPECT_EQ(refreshes, std::vector<TFolderRefresh>{TFolderRefresh::Full});
}

}  // namespace
