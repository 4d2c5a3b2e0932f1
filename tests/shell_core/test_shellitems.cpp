// Node order, type names, the program test, list search, the Properties text and the context menu's
// entries, over a scripted file system.
#include <gtest/gtest.h>

#include "shell/core/contextmenu.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/shellitems.h"

using namespace quorel;

namespace {

// Fixture: a scripted file system with a one-line mount table and the folders beta and Alpha in
// /home/u/w. run.sh has the execute bit and notes.sh lacks it; data.txt is 1,234,567 bytes with
// mode 0755 and a set modification time.
class ShellItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = std::make_shared<TFakeFileSystem>();
    fs->AddFile("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs->AddFolder("/home/u/w/beta");
    fs->AddFolder("/home/u/w/Alpha");
    fs->AddFile("/home/u/w/aaa.txt", "x");
    auto& script = fs->AddFile("/home/u/w/run.sh", "#!/bin/sh\n");
    script.mode = 0755;
    fs->AddFile("/home/u/w/notes.sh", "not executable");
    auto& text = fs->AddFile("/home/u/w/data.txt", std::string(1234567, 'd'));
    text.mode = 0755;
    // Modification time in nanoseconds: 86400 seconds, one day, times 10^9.
    text.mtimeNs = 86400LL * 1000000000;
    fs->SetEnv("HOME", "/home/u");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    folder = ns->Bind(*ns->ParsePath("/home/u/w"));
  }

  // Relative list for a name in /home/u/w; the result is dereferenced, so the name must exist.
  TItemIdList Rel(const char* name) { return *folder->ParseDisplayName(name); }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TShellFolder> folder;
};

// Node keys are compared by the folder's order first (folders before files, case ignored) and by
// caption only when that order ties.
TEST_F(ShellItemsTest, NodesFollowTheFolderOrderThenTheirCaptions) {
  const TItemIdList alpha = Rel("Alpha"), beta = Rel("beta"), aaa = Rel("aaa.txt");
  const TShellNodeKey a{folder.get(), &alpha, "Alpha"};
  const TShellNodeKey b{folder.get(), &beta, "beta"};
  const TShellNodeKey file{folder.get(), &aaa, "aaa.txt"};
  // Ignoring case the folder puts Alpha before beta; folders before files although "aaa" < "Alpha".
  EXPECT_LT(CompareShellNodes(&a, &b), 0);
  EXPECT_GT(CompareShellNodes(&b, &a), 0);
  EXPECT_LT(CompareShellNodes(&b, &file), 0);
  // Ties and missing parts.
  const TShellNodeKey a2{folder.get(), &alpha, "Zeta"};
  // Both keys name the same item, so the captions decide, and "Zeta" sorts after "Alpha".
  EXPECT_GT(CompareShellNodes(&a2, &a), 0);  // the same item: the captions decide
  const TShellNodeKey loose{folder.get(), nullptr, "b"};
  const TShellNodeKey looseA{folder.get(), nullptr, "a"};
  // With no item list on either side, the captions alone decide.
  EXPECT_GT(CompareShellNodes(&loose, &looseA), 0);
  const TShellNodeKey unbound{nullptr, &alpha, "Alpha"};
  // A key with no folder cannot be ordered and compares equal, as does a comparison against a null
  // key.
  EXPECT_EQ(CompareShellNodes(&unbound, &b), 0);
  EXPECT_EQ(CompareShellNodes(&a, nullptr), 0);
  EXPECT_EQ(CompareShellNodes(&a, &a), 0);
}

TEST_F(ShellItemsTest, NamesTypesAndPrograms) {
  EXPECT_EQ(GetDisplayNameOf(*folder, Rel("aaa.txt")), "aaa.txt");
  EXPECT_EQ(GetTypeName(*ns, *ns->ParsePath("/home/u/w/aaa.txt")), "plain text document");
  EXPECT_EQ(GetTypeName(*ns, *ns->ParsePath("/home/u/w/beta")), "folder");
  // An empty list gets an empty type name.
  EXPECT_EQ(GetTypeName(*ns, TItemIdList()), "");
  struct TCase {
    const char* path;
    bool executable;
  };
  const TCase cases[] = {
      {"/home/u/w/run.sh", true},     // a script with the execute bit
      {"/home/u/w/notes.sh", false},  // a script without it
      {"/home/u/w/data.txt", false},  // the bit on a text file
      {"/home/u/w/beta", false},      // a folder
      {"/home/u/w/missing.sh", false},
  };
  // The execute bit alone is not enough: data.txt has it yet is not reported as executable, while
  // the script with the bit is.
  for (const TCase& c : cases) EXPECT_EQ(IsExecutable(*ns, c.path), c.executable) << c.path;
}

TEST_F(ShellItemsTest, IndexOfKeyComparesWholeItems) {
  const std::vector<TItemIdList> lists = {Rel("beta"), Rel("aaa.txt"), Rel("Alpha"), Rel("aaa.txt")};
  // The first match wins: aaa.txt appears at 1 and at 3, and 1 is returned.
  EXPECT_EQ(IndexOfKey(lists, Rel("aaa.txt")), 1);
  EXPECT_EQ(IndexOfKey(lists, Rel("Alpha")), 2);
  // Matching is exact: a lower-case name finds nothing, and an Item-kind "Alpha" does not match
  // the Folder-kind entry of the same name.
  EXPECT_EQ(IndexOfKey(lists, *TItemIdList::MakeItem(TItemKind::Item, "alpha")), -1);
  EXPECT_EQ(IndexOfKey(lists, *TItemIdList::MakeItem(TItemKind::Item, "Alpha")), -1);  // a folder item
}

TEST_F(ShellItemsTest, PropertiesNameTypeFolderSizeDateAndPermissions) {
  // The size is grouped with commas, the date comes from the provider's formatter, and mode 0755
  // is shown as rwxr-xr-x.
  EXPECT_EQ(PropertiesText(*ns, "/home/u/w/data.txt"),
            "Name: data.txt\nType: plain text document\nFolder: /home/u/w\nSize: 1,234,567 bytes\n"
            "Modified: " + ns->Provider().FormatDateTime(86400LL * 1000000000) + "\nPermissions: rwxr-xr-x");
  const std::string dir = PropertiesText(*ns, "/home/u/w/beta");
  EXPECT_NE(dir.find("Type: folder\n"), std::string::npos);
  // Folders get no Size line.
  EXPECT_EQ(dir.find("Size:"), std::string::npos);
  EXPECT_EQ(PermissionText(0640), "rw-r-----");
}

std::vector<std::string> Verbs(const TContextMenuState& s) {
  std::vector<std::string> v;
  // Each verb is followed by "|" when a separator precedes its entry.
  for (const auto& e : ContextMenuEntries(s)) v.push_back(e.verb + (e.separatorBefore ? "|" : ""));
  return v;
}

TEST(ContextMenu, EntriesFollowOptionsAttributesAndTheClipboard) {
  // Every option is set, so each case below is shaped by its other fields alone.
  constexpr TGXETVOptions all = tvoContextMenu | tvoAllowRename | tvoAllowDelete | tvoAllowCopy | tvoAllowCut |
                                tvoAllowPaste | tvoAllowExecute | tvoDragDrop;
  const uint32_t free = shellattr::CanCopy | shellattr::CanMove | shellattr::CanDelete | shellattr::CanRename;
  struct TCase {
    const char* what;
    TContextMenuState state;
    std::vector<std::string> verbs;  // "|" marks a separator before
  };
  const TCase cases[] = {
      {"one file, everything allowed", {all, 1, false, free, true, false, true, true},
       {"open", "cut|", "copy", "delete|", "rename", "properties|"}},
      {"one folder with files on the clipboard", {all, 1, true, free, true, true, true, true},
       {"open", "cut|", "copy", "paste", "delete|", "rename", "properties|"}},
      {"several files: no rename", {all, 3, false, free, true, true, true, true},
       {"open", "cut|", "copy", "delete|", "properties|"}},
      {"no rename action", {all, 1, false, free, true, false, true, false},
       {"open", "cut|", "copy", "delete|", "properties|"}},
      {"empty space with files on the clipboard", {all, 0, false, 0, false, true, true, true}, {"paste"}},
      {"empty space of a virtual folder", {all, 0, false, 0, false, true, false, true}, {}},
      {"no options", {0, 1, false, free, true, true, true, true}, {"properties"}},
      {"read-only folder", {all, 1, false, shellattr::CanCopy, true, false, true, true},
       {"open", "copy|", "properties|"}},
      {"virtual items", {all, 1, false, 0, false, true, false, true}, {}},
  };
  // Each case's description names what it exercises.
  for (const TCase& c : cases) EXPECT_EQ(Verbs(c.state), c.verbs) << c.what;
  const auto entries = ContextMenuEntries(cases[0].state);
  // With everything allowed, the first entry is the default "open", captioned with an ampersand
  // accelerator.
  EXPECT_TRUE(entries[0].isDefault);
  EXPECT_EQ(entries[0].caption, "&Open");
  // Every entry carries a status tip, and each tip fits on one line.
  for (const auto& e : entries) {
    EXPECT_FALSE(e.statusTip.empty());
    EXPECT_EQ(e.statusTip.find('\n'), std::string::npos);
  }
}

}  // namespace
