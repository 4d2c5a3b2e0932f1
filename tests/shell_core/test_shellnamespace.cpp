// The shell namespace over a scripted file system: the desktop's and Computer's contents, routes to one
// folder, roots, listing failures, attributes, names, order, renaming and the shared routines.
#include <gtest/gtest.h>

#include <cerrno>

#include "framework/exceptions.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/shellcommon.h"
#include "shell/core/shellnamespace.h"
#include "support/fakemachine.h"

using namespace quorel;

namespace {

// Helpers making a one-item list of each kind; MakeItem's result is dereferenced, so each name
// must be one it accepts.
TItemIdList Item(TItemKind kind, std::string_view name) { return *TItemIdList::MakeItem(kind, name); }
TItemIdList Place(std::string_view path) { return Item(TItemKind::Place, path); }
TItemIdList Dir(std::string_view name) { return Item(TItemKind::Folder, name); }
TItemIdList File(std::string_view name) { return Item(TItemKind::Item, name); }

// A machine with "/" and /home on two ext4 partitions, a removable stick with a label and a network
// share; user u with a desktop folder, documents and a trash.
class ShellNamespaceTest : public ::testing::Test {
protected:
  // Mount table: /proc is a system folder, /srv/docs is a second mount of /home's device 8:2, the
  // last line is damaged, and /var/vol's source is never registered as a block device below;
  // Computer lists four drives.
  void SetUp() override {
    fs = std::make_shared<TFakeFileSystem>();
    fs->AddFile("/proc/self/mountinfo",
                "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "2 1 0:5 / /proc rw - proc proc rw\n"
                "3 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                "4 1 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
                "5 1 0:40 / /mnt/nas rw - nfs4 nas:/export rw\n"
                "6 1 8:2 /u/docs /srv/docs ro - ext4 /dev/sda2 rw\n"
                "7 1 0:33 / /var/vol rw - btrfs /dev/mapper/vol rw\n"
                "this line is damaged\n");
    // Block devices are registered with the same major:minor numbers that the table uses.
    AddBlockDevice(*fs, "/dev/sda1", 8, 1);
    AddBlockDevice(*fs, "/dev/sda2", 8, 2);
    AddBlockDevice(*fs, "/dev/sdb1", 8, 17);
    // The label link escapes the blank as \x20, and the drive shows as "MY STICK".
    fs->AddLink("/dev/disk/by-label/MY\\x20STICK", "../../sdb1");
    // sysfs maps 8:17 to sdb1, whose parent device reports removable as 1; sda reports 0.
    fs->AddLink("/sys/dev/block/8:17", "/sys/devices/sdb/sdb1");
    fs->AddFolder("/sys/devices/sdb/sdb1");
    fs->AddFile("/sys/devices/sdb/removable", "1\n");
    fs->AddFile("/sys/devices/sda/removable", "0\n");
    fs->AddFolder("/media/u/STICK/photos");
    fs->AddFolder("/mnt/nas");
    fs->AddFolder("/srv/docs");
    fs->AddFolder("/home/u/pics/2024");
    fs->AddFile("/home/u/pics/pic10.bmp", std::string(1536, 'x'));
    fs->AddFile("/home/u/pics/pic2.bmp", "x");
    fs->AddFile("/home/u/pics/Pic3.bmp", "x");
    fs->AddFile("/home/u/pics/.hidden.png", "x");
    fs->AddFolder("/home/u/pics/album");
    fs->AddFolder("/home/u/Documents");
    fs->AddFolder("/home/u/.local/share/Trash/files");
    fs->AddFile("/home/u/Desktop/note.txt", "hello");
    fs->AddFolder("/home/u/Desktop/project");
    // The desktop and documents entries resolve under $HOME; the templates folder Vorlagen is
    // never created.
    fs->AddFile("/home/u/.config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    fs->SetEnv("HOME", "/home/u");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
  }

  std::vector<std::string> Names(const TShellFolder& folder, uint32_t flags) {
    std::vector<std::string> names;
    for (const TItemIdList& item : folder.EnumObjects(flags)) names.push_back(folder.GetDisplayNameOf(item));
    return names;
  }

  TItemIdList Pics() { return *ns->ParsePath("/home/u/pics"); }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  // Both folders and non-folders, without hidden entries.
  static constexpr uint32_t kAll = kEnumFolders | kEnumNonFolders;
};

}  // namespace

TEST_F(ShellNamespaceTest, DesktopHoldsHomeComputerTrashThenTheDesktopFolder) {
  auto desktop = ns->Desktop();
  // Home, Computer and Trash come first, then the contents of the desktop folder.
  EXPECT_EQ(Names(*desktop, kAll), (std::vector<std::string>{"Home", "Computer", "Trash", "note.txt", "project"}));
  EXPECT_EQ(Names(*desktop, kEnumNonFolders), (std::vector<std::string>{"note.txt"}));
  // The empty list names the desktop itself.
  EXPECT_EQ(desktop->GetDisplayNameOf(TItemIdList()), "Desktop");
  EXPECT_EQ(ns->PathOf(File("note.txt")), "/home/u/Desktop/note.txt");

  // A desktop folder that is the home folder itself adds nothing.
  fs->AddFile("/home/u/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\"\n");
  TShellNamespace plain(fs, std::make_shared<TFakeShellProvider>());
  EXPECT_EQ(Names(*plain.Desktop(), kAll), (std::vector<std::string>{"Home", "Computer", "Trash"}));
}

TEST_F(ShellNamespaceTest, ComputerShowsDrivesWithLabelsTypesAndSizes) {
  auto computer = ns->Bind(TItemIdList::Computer());
  ASSERT_TRUE(computer);
  EXPECT_EQ(Names(*computer, kAll), (std::vector<std::string>{"File System", "home", "MY STICK", "nas"}));
  EXPECT_EQ(computer->ColumnNames(), (std::vector<std::string>{"Name", "Type", "Total Size", "Free Space"}));
  const auto items = computer->EnumObjects(kAll);
  EXPECT_EQ(computer->GetDetailsOf(items[0], 1), "Local Disk");
  EXPECT_EQ(computer->GetDetailsOf(items[2], 1), "Removable Disk");
  EXPECT_EQ(computer->GetDetailsOf(items[3], 1), "Network Drive");
  // 3 << 30 bytes total and 1 << 20 free, shown as "3,072 MB" and "1 MB".
  fs->SetSpace("/home", {uint64_t(3) << 30, uint64_t(1) << 20});
  EXPECT_EQ(computer->GetDetailsOf(items[1], 2), "3,072 MB");
  EXPECT_EQ(computer->GetDetailsOf(items[1], 3), "1 MB");
  // Removable and remote drives say they have subfolders without being read.
  const auto stick = computer->GetAttributesOf(std::span(&items[2], 1), shellattr::HasSubfolder);
  ASSERT_TRUE(stick);
  EXPECT_TRUE(*stick & shellattr::HasSubfolder);
  EXPECT_TRUE(*stick & shellattr::Removable);
  EXPECT_FALSE(*stick & shellattr::CanRename);  // a mount is never renamed, moved or deleted
  // No read of the stick happened, so HasSubfolder was answered without listing it.
  EXPECT_EQ(fs->ReadDirCalls("/media/u/STICK"), 0);
  EXPECT_EQ(computer->GetDisplayNameOf(items[2], TDisplayName::ForParsing), "/media/u/STICK");
}

TEST_F(ShellNamespaceTest, OneFolderThroughHomeAndThroughComputerIsTheSameFolder) {
  const TItemIdList viaComputer = Pics();
  // The canonical route goes through Computer, the mount's place item, then one folder item per
  // remaining path part.
  EXPECT_EQ(viaComputer, TItemIdList::Computer() + Place("/home") + Dir("u") + Dir("pics"));
  const TItemIdList viaHome = ns->HomeList() + Dir("pics");
  // Routes through Home and through Computer are different lists that name the same folder.
  EXPECT_NE(viaHome, viaComputer);
  EXPECT_TRUE(ns->IsEqual(viaHome, viaComputer));
  // With true, IsParent holds only for the immediate parent: /home is pics' grandparent, so it
  // passes with false and fails with true.
  EXPECT_TRUE(ns->IsParent(ns->HomeList(), viaComputer, true));
  EXPECT_TRUE(ns->IsParent(TItemIdList::Computer() + Place("/home"), viaHome, false));
  EXPECT_FALSE(ns->IsParent(TItemIdList::Computer() + Place("/home"), viaHome, true));
  // A folder is not its own parent, even under another route.
  EXPECT_FALSE(ns->IsParent(viaHome, viaComputer, false));
  EXPECT_TRUE(ns->IsParent(TItemIdList(), TItemIdList::Computer(), true));
  EXPECT_FALSE(ns->IsEqual(TItemIdList::Computer(), TItemIdList()));

  // Paths and file: URLs parse to the same canonical list.
  EXPECT_EQ(ns->ParsePath("/home//u/./pics/"), viaComputer);
  EXPECT_EQ(ns->ParsePath("file:///home/u/pics"), viaComputer);
  EXPECT_EQ(ns->ParsePath("/home/u/pics/../pics"), viaComputer);
  fs->AddFile("/home/u/pics/a b.bmp");
  // A localhost host and percent-escapes are accepted in file: URLs.
  EXPECT_EQ(ns->ParsePath("file://localhost/home/u/pics/a%20b.bmp"), viaComputer + File("a b.bmp"));
  EXPECT_EQ(ns->ParsePath("/media/u/STICK/photos"), TItemIdList::Computer() + Place("/media/u/STICK") + Dir("photos"));
  // Relative paths, empty input, other schemes or hosts, missing entries and paths that run
  // through a file are all refused.
  for (const char* bad : {"relative/path", "", "http://host/x", "file://otherhost/x", "/home/u/missing",
                          "/home/u/pics/pic2.bmp/inside"})
    EXPECT_FALSE(ns->ParsePath(bad)) << bad;
}

TEST_F(ShellNamespaceTest, RootFoldersMapToXdgFoldersOrFixedVirtualFolders) {
  EXPECT_TRUE(ns->RootFolderList(TGXRootFolder::rDesktop)->IsDesktop());
  EXPECT_EQ(ns->RootFolderList(TGXRootFolder::rDrives), TItemIdList::Computer());
  EXPECT_EQ(ns->PathOf(*ns->RootFolderList(TGXRootFolder::rPersonal)), "/home/u/Documents");
  EXPECT_EQ(ns->PathOf(*ns->RootFolderList(TGXRootFolder::rDesktopDirectory)), "/home/u/Desktop");
  EXPECT_FALSE(ns->RootFolderList(TGXRootFolder::rCustom));
  auto desktop = ns->Desktop();
  struct Case { TGXRootFolder root; const char* name; };
  // Templates falls back to a virtual folder because Vorlagen does not exist.
  for (const Case& c : {Case{TGXRootFolder::rTemplates, "Templates"},  // $HOME/Vorlagen does not exist
                        Case{TGXRootFolder::rControlPanel, "Control Panel"},
                        Case{TGXRootFolder::rPrinters, "Printers"}, Case{TGXRootFolder::rNetwork, "Network"},
                        Case{TGXRootFolder::rBitBucket, "Trash"}}) {
    const auto list = ns->RootFolderList(c.root);
    ASSERT_TRUE(list) << c.name;
    EXPECT_EQ(GetPIDLDisplayName(*ns, *list), c.name);
    auto folder = ns->Bind(*list);
    ASSERT_TRUE(folder) << c.name;
  }
  auto printers = ns->Bind(*ns->RootFolderList(TGXRootFolder::rPrinters));
  // Printers lists nothing and has just two columns.
  EXPECT_TRUE(printers->EnumObjects(kAll).empty());
  EXPECT_EQ(printers->ColumnNames(), (std::vector<std::string>{"Name", "Type"}));
  // The trash through Computer is the recycle bin too.
  EXPECT_TRUE(isRecycleBin(*ns, *ns->ParsePath("/home/u/.local/share/Trash/files")));
  EXPECT_FALSE(isRecycleBin(*ns, Pics()));
}

TEST_F(ShellNamespaceTest, UnreadableFoldersListEmptyAndVanishedEntriesAreSkipped) {
  // An entry that vanishes while the folder is being read is left out of the listing.
  fs->AddVanishingEntry("/home/u/pics", "gone.bmp");
  auto pics = ns->Bind(Pics());
  ASSERT_TRUE(pics);
  EXPECT_EQ(Names(*pics, kAll), (std::vector<std::string>{"2024", "pic10.bmp", "pic2.bmp", "Pic3.bmp", "album"}));
  // Adding hidden entries brings in .hidden.png: six in all.
  EXPECT_EQ(Names(*pics, kAll | kEnumIncludeHidden).size(), 6u);

  // ReadDir is made to fail with EACCES; the listing comes back empty and the errno is reported
  // through the out-parameter.
  fs->Fail("ReadDir", "/home/u/pics", EACCES);
  int error = 0;
  EXPECT_TRUE(pics->EnumObjects(kAll, &error).empty());
  EXPECT_EQ(error, EACCES);
}

TEST_F(ShellNamespaceTest, FoldersFirstThenNumericCaseInsensitiveNamesThenBytes) {
  fs->AddFile("/home/u/pics/pic2.BMP", "x");
  auto pics = ns->Bind(Pics());
  auto items = pics->EnumObjects(kAll);
  std::sort(items.begin(), items.end(),
            [&](const TItemIdList& a, const TItemIdList& b) { return pics->CompareIDs(0, a, b) < 0; });
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(pics->GetDisplayNameOf(item));
  // Folders come first; numbers compare by value ignoring case (2 before 3 before 10), and equal
  // names fall back to bytes, so "pic2.BMP" precedes "pic2.bmp".
  EXPECT_EQ(names, (std::vector<std::string>{"2024", "album", "pic2.BMP", "pic2.bmp", "Pic3.bmp", "pic10.bmp"}));
  EXPECT_EQ(pics->CompareIDs(0, items[0], items[0]), 0);
  // Size column: by bytes, ties by name.
  EXPECT_LT(pics->CompareIDs(1, File("pic2.bmp"), File("pic10.bmp")), 0);
  // The desktop keeps Home, Computer and Trash first.
  auto desktop = ns->Desktop();
  auto top = desktop->EnumObjects(kAll);
  std::sort(top.begin(), top.end(),
            [&](const TItemIdList& a, const TItemIdList& b) { return desktop->CompareIDs(0, a, b) < 0; });
  EXPECT_EQ(desktop->GetDisplayNameOf(top[0]), "Home");
  EXPECT_EQ(desktop->GetDisplayNameOf(top[2]), "Trash");
  // The fixed entries take indexes 0 to 2; the project folder comes next, before note.txt.
  EXPECT_EQ(desktop->GetDisplayNameOf(top[3]), "project");
}

// Sorting compares name keys worked out once per item; they must order every pair as CompareIDs does:
// in a plain folder (names that are no valid UTF-8 shown as U+FFFD, like the real U+FFFD), on the
// desktop (fixed places first), on Computer, and for the folder itself (the empty list).
TEST_F(ShellNamespaceTest, NameKeysOrderEveryPairAsCompareIDs) {
  // Names with an invalid byte, with the real replacement character, with a valid multi-byte
  // sequence, and with a valid sequence followed by an invalid byte.
  fs->AddFile("/home/u/pics/\xff.bmp", "x");
  fs->AddFile("/home/u/pics/\xef\xbf\xbd.bmp", "x");
  fs->AddFile("/home/u/pics/\xf0\x9f\x98\x80.bmp", "x");
  fs->AddFile("/home/u/pics/caf\xc3\xa9\xff", "x");
  // 2024.txt sits beside the folder 2024, so the folder-first rule meets two equal number
  // prefixes.
  fs->AddFile("/home/u/pics/2024.txt", "x");
  // A desktop folder named Home collides with the fixed Home entry.
  fs->AddFolder("/home/u/Desktop/Home");
  struct TCase {
    const char* what;
    std::unique_ptr<TShellFolder> folder;
  };
  TCase cases[] = {{"pics", ns->Bind(Pics())}, {"desktop", ns->Desktop()},
                   {"computer", ns->Bind(TItemIdList::Computer())}};
  for (TCase& c : cases) {
    ASSERT_TRUE(c.folder) << c.what;
    std::vector<TItemIdList> items = c.folder->EnumObjects(kAll | kEnumIncludeHidden);
    // The empty list stands for the folder itself and must order consistently with its items.
    items.push_back(TItemIdList());
    ASSERT_GE(items.size(), 4u) << c.what;
    std::vector<TShellFolder::TNameKey> keys;
    for (const TItemIdList& item : items) keys.push_back(c.folder->NameKey(item));
    // Every ordered pair is checked, including each item against itself.
    for (size_t i = 0; i < items.size(); ++i)
      for (size_t j = 0; j < items.size(); ++j)
        EXPECT_EQ(TShellFolder::CompareNameKeys(keys[i], keys[j]), c.folder->CompareIDs(0, items[i], items[j]))
            << c.what << ": " << c.folder->GetDisplayNameOf(items[i]) << " / " << c.folder->GetDisplayNameOf(items[j]);
  }
}

TEST_F(ShellNamespaceTest, AttributesOfFilesFoldersPlacesAndReadOnlyMounts) {
  using namespace shellattr;
  auto pics = ns->Bind(Pics());
  auto attrs = [&](const TShellFolder& folder, const TItemIdList& item, uint32_t mask = 0) {
    return folder.GetAttributesOf(std::span(&item, 1), mask).value_or(0xDEAD);
  };
  EXPECT_EQ(attrs(*pics, File("pic2.bmp")), FileSystem | CanCopy | CanLink | CanRename | CanDelete | CanMove);
  EXPECT_EQ(attrs(*pics, File(".hidden.png")) & (Hidden | Ghosted), Hidden | Ghosted);
  // ext4: the link count tells whether a folder has subfolders, without reading it.
  fs->Node("/home/u/pics/album").nlink = 2;
  fs->Node("/home/u/pics").nlink = 4;
  EXPECT_FALSE(attrs(*pics, Dir("album"), HasSubfolder) & HasSubfolder);
  auto home = ns->Bind(ns->HomeList());
  EXPECT_TRUE(attrs(*home, Dir("pics"), HasSubfolder) & HasSubfolder);
  EXPECT_EQ(fs->ReadDirCalls("/home/u/pics"), 0);
  // Without HasSubfolder in the mask the bit is not set.
  EXPECT_FALSE(attrs(*home, Dir("pics")) & HasSubfolder);  // only worked out when asked
  // Other file systems are read up to the first folder.
  fs->AddFile("/var/vol/a/file");
  fs->AddFolder("/var/vol/b/sub");
  auto vol = ns->Bind(*ns->ParsePath("/var/vol"));
  EXPECT_FALSE(attrs(*vol, Dir("a"), HasSubfolder) & HasSubfolder);
  EXPECT_TRUE(attrs(*vol, Dir("b"), HasSubfolder) & HasSubfolder);
  auto srv = ns->Bind(*ns->ParsePath("/srv"));
  // Read-only mounts make everything in them read-only.
  fs->SetReadOnlyMount("/srv/docs");
  EXPECT_TRUE(attrs(*srv, Dir("docs")) & ReadOnly);
  // Places are never renamed, moved or deleted; the desktop's own items are folders.
  auto desktop = ns->Desktop();
  // Of these bits, the Home place carries only Folder.
  EXPECT_EQ(attrs(*desktop, ns->HomeList()) & (CanRename | CanDelete | CanMove | Folder), Folder);
  // Computer carries exactly Folder and HasSubfolder.
  EXPECT_EQ(attrs(*desktop, TItemIdList::Computer()), Folder | HasSubfolder);
  // Validation: a missing item has no attributes at all.
  EXPECT_FALSE(pics->GetAttributesOf(std::vector{File("missing.bmp")}, Validate));
  EXPECT_TRUE(HasAttributeFromPIDL(*ns, Folder, Pics()));
  // The empty list, the desktop, counts as a folder.
  EXPECT_TRUE(HasAttributeFromPIDL(*ns, Folder, TItemIdList()));
  EXPECT_FALSE(HasAttributeFromPIDL(*ns, Folder, Pics() + File("pic2.bmp")));
  // A null folder yields false.
  EXPECT_FALSE(HasAttributes(Folder, nullptr, std::vector{File("pic2.bmp")}));
}

TEST_F(ShellNamespaceTest, ValidityFollowsTheFileSystem) {
  const TItemIdList pic = Pics() + File("pic2.bmp");
  // A list survives being turned into a string and parsed back.
  const auto stored = StringToPIDL(PIDLToString(pic));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(isValidPIDL(*ns, *stored));
  EXPECT_TRUE(isValidPIDL(*ns, TItemIdList()));
  EXPECT_TRUE(isValidPIDL(*ns, TItemIdList::Computer()));
  EXPECT_FALSE(isValidPIDL(*ns, Pics() + File("nothing.bmp")));
  // A virtual item with an unknown key is not valid.
  EXPECT_FALSE(isValidPIDL(*ns, Item(TItemKind::Virtual, "unknownkey")));
  // Routes that make no sense name nothing.
  EXPECT_FALSE(isValidPIDL(*ns, File("pic2.bmp") + Place("/home")));
  EXPECT_FALSE(ns->PathOf(Pics() + File("pic2.bmp") + File("x")));
  // A file cannot be bound as a folder.
  EXPECT_FALSE(ns->Bind(pic));
}

TEST_F(ShellNamespaceTest, NamesTypesDetailsAndTips) {
  auto pics = ns->Bind(Pics());
  EXPECT_EQ(pics->ColumnNames(), (std::vector<std::string>{"Name", "Size", "Type", "Modified", "Attributes"}));
  fs->Node("/home/u/pics/pic10.bmp").mtimeNs = 1700000000LL * 1000000000LL;
  // 1,536 bytes is exactly 1.5 KB and rounds to 2KB; the one-byte file shows as 1KB.
  EXPECT_EQ(pics->GetDetailsOf(File("pic10.bmp"), 1), "2KB");  // 1.5 KB: halves to even
  EXPECT_EQ(pics->GetDetailsOf(File("pic2.bmp"), 1), "1KB");
  EXPECT_EQ(pics->GetDetailsOf(File("pic10.bmp"), 2), "Windows BMP image");
  EXPECT_EQ(pics->GetDetailsOf(File("pic10.bmp"), 3), "2023-11-14 22:13");
  // The attributes column shows H for a hidden file.
  EXPECT_EQ(pics->GetDetailsOf(File(".hidden.png"), 4), "H");
  // Folders have no size text.
  EXPECT_EQ(pics->GetDetailsOf(Dir("album"), 1), "");
  EXPECT_EQ(pics->GetInfoTip(File("pic10.bmp")), "Type: Windows BMP image\nSize: 1,536 bytes\nModified: 2023-11-14 22:13");
  EXPECT_EQ(pics->GetDisplayNameOf(File("pic10.bmp"), TDisplayName::ForParsing), "/home/u/pics/pic10.bmp");
  EXPECT_EQ(GetPathFromPIDL(*ns, ns->HomeList() + Dir("pics")), "/home/u/pics");
  EXPECT_EQ(GetPathFromPIDL(*ns, TItemIdList::Computer()), "");
  // A relative name parses inside the folder only.
  EXPECT_EQ(pics->ParseDisplayName("2024"), Dir("2024"));
  // A relative name cannot leave the folder through "..".
  EXPECT_FALSE(pics->ParseDisplayName("../pics/2024"));
  TItemIdList parsed;
  // Parsing from the desktop yields the canonical absolute list.
  EXPECT_TRUE(GetItemIDFromPath(*ns->Desktop(), "/home/u/pics/pic2.bmp", parsed));
  EXPECT_EQ(parsed, Pics() + File("pic2.bmp"));
}

TEST_F(ShellNamespaceTest, IconsComeFromOneRegistryWithStableIndexes) {
  auto pics = ns->Bind(Pics());
  const int folder = pics->GetIconOf(Dir("album"), false);
  const int open = pics->GetIconOf(Dir("album"), true);
  EXPECT_NE(folder, open);
  EXPECT_EQ(pics->GetIconOf(Dir("2024"), false), folder);
  std::string key;
  bool isOpen = true;
  // KeyOf maps an icon index back to its key and open state.
  ASSERT_TRUE(SystemIconRegistry().KeyOf(folder, key, isOpen));
  EXPECT_EQ(key, "folder");
  EXPECT_FALSE(isOpen);
  ASSERT_TRUE(SystemIconRegistry().KeyOf(pics->GetIconOf(File("pic2.bmp"), false), key, isOpen));
  EXPECT_EQ(key, "image-bmp");
  // Icons for names are picked by extension, so any .bmp shares pic2.bmp's index.
  EXPECT_EQ(GetIconIndexByName(*ns, "x.bmp", 0), pics->GetIconOf(File("pic2.bmp"), false));
  EXPECT_EQ(GetPathIconIndex(*ns, "/home/u/pics/album", false), folder);
  // A missing path, or a null folder, gives -1.
  EXPECT_EQ(GetPathIconIndex(*ns, "/nothing/here", false), -1);
  EXPECT_EQ(GetShellIconIndex(nullptr, File("x"), false), -1);
  ASSERT_TRUE(SystemIconRegistry().KeyOf(GetPIDLIconIndex(*ns, TItemIdList::Computer(), false), key, isOpen));
  EXPECT_EQ(key, "computer");
}

TEST_F(ShellNamespaceTest, RenamingNeverReplacesAndRefusesImpossibleNames) {
  auto pics = ns->Bind(Pics());
  struct Case { const char* name; const char* error; };
  const Case refused[] = {
      {"", "A name cannot be empty."},
      {"a/b", "A name cannot contain \"/\"."},
      {".", "The names \".\" and \"..\" are reserved."},
      {"..", "The names \".\" and \"..\" are reserved."},
      {"pic10.bmp", "A file or folder named \"pic10.bmp\" already exists."},
  };
  for (const Case& c : refused) {
    const TRenameResult r = pics->SetNameOf(File("pic2.bmp"), c.name);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error);
  }
  // A string_view of length 3 carries an embedded NUL.
  EXPECT_EQ(pics->SetNameOf(File("pic2.bmp"), std::string_view("a\0b", 3)).error,
            "A name cannot contain a NUL character.");
  // pic10.bmp still has 1,536 bytes, so the refused rename onto it overwrote nothing.
  EXPECT_EQ(fs->Node("/home/u/pics/pic10.bmp").size, 1536);  // nothing lost
  EXPECT_TRUE(fs->Exists("/home/u/pics/pic2.bmp"));

  // "*" and "?" are ordinary characters in a name.
  const TRenameResult ok = pics->SetNameOf(File("pic2.bmp"), "renamed*?.bmp");
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.newItem, File("renamed*?.bmp"));
  EXPECT_TRUE(fs->Exists("/home/u/pics/renamed*?.bmp"));
  EXPECT_FALSE(fs->Exists("/home/u/pics/pic2.bmp"));

  // An injected EACCES rename failure surfaces as the system's error text inside the message.
  fs->Fail("Rename", "/home/u/pics/Pic3.bmp", EACCES);
  EXPECT_EQ(pics->SetNameOf(File("Pic3.bmp"), "x.bmp").error, "Cannot rename \"Pic3.bmp\": Permission denied.");
  auto desktop = ns->Desktop();
  // Places cannot be renamed.
  EXPECT_EQ(desktop->SetNameOf(ns->HomeList(), "x").error, "\"Home\" cannot be renamed.");
  EXPECT_FALSE(desktop->SetNameOf(TItemIdList::Computer(), "x").ok);
}

TEST_F(ShellNamespaceTest, DrivesAreNamedByMountPoint) {
  EXPECT_TRUE(IsDriveRoot(*ns, TItemIdList::Computer() + Place("/")));
  EXPECT_TRUE(IsDriveRoot(*ns, *ns->ParsePath("/media/u/STICK")));
  EXPECT_FALSE(IsDriveRoot(*ns, Pics()));
  EXPECT_FALSE(IsDriveRoot(*ns, TItemIdList::Computer()));
  // A drive whose space can be read has a disk in it; an EIO from that query means no disk.
  EXPECT_TRUE(DiskInDrive(*ns, "/"));
  fs->Fail("Space", "/media/u/STICK", EIO);
  EXPECT_FALSE(DiskInDrive(*ns, "/media/u/STICK"));
  // A plain folder, a number, an empty string and the repeat mount /srv/docs are not drive IDs and
  // raise EConvertError.
  for (const char* notADrive : {"/home/u", "1", "", "/srv/docs"}) {
    try {
      DiskInDrive(*ns, notADrive);
      ADD_FAILURE() << notADrive;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "Not a valid drive ID");
    }
  }
  // A new mount shows once the cache is flushed.
  fs->AddFile("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n9 1 8:5 / /data rw - xfs /dev/sda5 rw\n");
  fs->AddNode("/dev/sda5", TFileType::BlockDevice);
  fs->AddFolder("/data");
  // Until the cache is flushed the old four drives are still reported; afterwards only the root
  // and /data remain.
  EXPECT_EQ(ns->Drives().size(), 4u);
  FlushCache(*ns);
  EXPECT_EQ(ns->Drives().size(), 2u);
}

TEST(FormatThousands, GroupsDigitsFromTheRight) {
  struct Case { const char* digits; const char* sep; const char* want; };
  // Digits are grouped in threes from the right; a multibyte separator works, and an empty input
  // stays empty.
  const Case cases[] = {{"1234567", ",", "1,234,567"}, {"999", ",", "999"},     {"1000", ".", "1.000"},
                        {"", ",", ""},                 {"123456", "\xc2\xa0", "123\xc2\xa0" "456"}};
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.digits, c.sep), c.want);
}
