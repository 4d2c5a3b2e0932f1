// The namespace over the real file system: a folder of awkward objects (hidden file, FIFO, socket,
// links to a file, a folder, nothing and themselves, a name that is not UTF-8, names with "*", "?" and
// a newline) listed, described, ordered and renamed. HOME and XDG_* point at the test's own folders.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "shell/core/shellnamespace.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Fixture: builds a folder named things in a temporary directory, holding one of each awkward
// object, and points HOME and XDG_DATA_HOME/XDG_CONFIG_HOME into that directory. SetUp saves the
// previous values and TearDown restores them, so later tests see the environment unchanged.
class RealFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      // Each variable's value, or its absence, is saved; nullopt makes TearDown unset the variable
      // instead of setting it to an empty string.
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      else saved_.emplace_back(name, std::nullopt);
    }
    // These are set before any namespace is built, so home and trash are found under the temporary
    // directory.
    setenv("HOME", tmp.path.c_str(), 1);
    setenv("XDG_DATA_HOME", tmp.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp.File("config").c_str(), 1);
    dir = tmp.File("things");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    WriteFileBytes(dir + "/plain.txt", "plain");
    WriteFileBytes(dir + "/.hidden", "h");
    // This name contains a byte that is not valid UTF-8.
    WriteFileBytes(dir + "/caf\xe9.txt", "latin-1 name");
    WriteFileBytes(dir + "/star*.txt", "keep me");
    WriteFileBytes(dir + "/what?.txt", "q");
    WriteFileBytes(dir + "/new\nline.txt", "n");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    // Binding a Unix socket leaves a socket node in the folder; the descriptor stays open until
    // TearDown.
    sock_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir + "/sock";
    // sun_path has a fixed size; the path must be shorter than it, and the zero-initialised addr
    // supplies the terminating NUL.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The link targets are relative, so they resolve inside the folder: a file, a folder, nothing
    // at all, and the link itself, which loops.
    ASSERT_EQ(symlink("plain.txt", (dir + "/link-file").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir + "/link-dir").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (dir + "/link-none").c_str()), 0);
    ASSERT_EQ(symlink("link-self", (dir + "/link-self").c_str()), 0);
    ns = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    const auto list = ns->ParsePath(dir);
    ASSERT_TRUE(list);
    folder = ns->Bind(*list);
    ASSERT_TRUE(folder);
  }

  void TearDown() override {
    // sock_ starts at -1, so the descriptor is closed only when socket() succeeded.
    if (sock_ >= 0) close(sock_);
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  // Matches on the first item's raw name bytes rather than the display name, so the non-UTF-8 name
  // can be found; hidden entries are included. A missing name records a failure and yields an
  // empty list.
  TItemIdList Find(const std::string& rawName) {
    for (const TItemIdList& item : folder->EnumObjects(kEnumFolders | kEnumNonFolders | kEnumIncludeHidden))
      if (item.Item(0).name == rawName) return item;
    ADD_FAILURE() << "not listed: " << rawName;
    return TItemIdList();
  }

  TTempDir tmp;
  std::string dir;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TShellFolder> folder;

private:
  int sock_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// After sorting by column 0, the two folders (link-dir resolves to sub's folder) come first, then
// the other objects in the order listed; the undecodable byte is shown as the replacement
// character.
TEST_F(RealFolderTest, ListsEveryObjectInOrderWithDisplayNames) {
  auto items = folder->EnumObjects(kEnumFolders | kEnumNonFolders | kEnumIncludeHidden);
  std::sort(items.begin(), items.end(),
            [&](const TItemIdList& a, const TItemIdList& b) { return folder->CompareIDs(0, a, b) < 0; });
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(folder->GetDisplayNameOf(item));
  EXPECT_EQ(names, (std::vector<std::string>{"link-dir", "sub", ".hidden", "caf\xef\xbf\xbd.txt", "fifo",
                                             "link-file", "link-none", "link-self", "new\nline.txt", "plain.txt",
                                             "sock", "star*.txt", "what?.txt"}));
  // Display names are decoded; the list and the path keep the file system's bytes.
  const TItemIdList latin = Find("caf\xe9.txt");
  EXPECT_EQ(folder->GetDisplayNameOf(latin, TDisplayName::ForParsing), dir + "/caf\xe9.txt");
  // Thirteen objects in all: twelve without the hidden file, and two of them folders (sub and
  // link-dir).
  EXPECT_EQ(folder->EnumObjects(kEnumFolders | kEnumNonFolders).size(), 12u);  // without .hidden
  EXPECT_EQ(folder->EnumObjects(kEnumFolders).size(), 2u);
}

TEST_F(RealFolderTest, AttributesAndFindDataPerObject) {
  using namespace shellattr;
  const uint32_t movable = CanRename | CanDelete | CanMove;
  struct Case { const char* name; uint32_t attrs; uint32_t find; const char* type; };
  const Case cases[] = {
      {"plain.txt", FileSystem | CanCopy | movable, 0, "plain text document"},
      {".hidden", FileSystem | CanCopy | movable | Hidden | Ghosted, findattr::Hidden, "unknown"},
      {"sub", Folder | FileSystem | CanCopy | movable, findattr::Directory, "folder"},
      {"fifo", FileSystem | CanCopy | movable, findattr::System, "pipe"},
      {"sock", FileSystem | CanCopy | movable, findattr::System, "socket"},
      {"link-file", Link | FileSystem | CanCopy | movable, 0, "unknown"},  // typed by its own name
      {"link-dir", Link | Folder | FileSystem | CanCopy | movable, findattr::Directory, "folder"},
      {"link-none", Link | FileSystem | ReadOnly | movable, findattr::ReadOnly, "symbolic link"},
      {"link-self", Link | FileSystem | ReadOnly | movable, findattr::ReadOnly, "symbolic link"},
      {"what?.txt", FileSystem | CanCopy | movable, 0, "plain text document"},
  };
  for (const Case& c : cases) {
    const TItemIdList item = Find(c.name);
    const auto attrs = folder->GetAttributesOf(std::span(&item, 1), Validate);
    ASSERT_TRUE(attrs) << c.name;
    // Validate and CanLink are expected for every object because Validate is in the requested
    // mask.
    uint32_t want = c.attrs | Validate | CanLink;
    // Only when running as root are the cases expecting ReadOnly (the dangling and looping links)
    // skipped.
    if (geteuid() != 0 || !(want & ReadOnly)) {
      // As root everything is writable except what does not exist.
      EXPECT_EQ(*attrs & ~Compressed, want) << c.name;
    }
    const auto find = folder->GetFindData(item);
    ASSERT_TRUE(find) << c.name;
    EXPECT_EQ(find->attributes & ~findattr::Compressed, c.find) << c.name;
    EXPECT_EQ(folder->TypeOf(item).description, c.type) << c.name;
  }
  EXPECT_EQ(folder->GetFindData(Find("plain.txt"))->size, 5);
  // The link reports the size of its target, the five bytes of "plain".
  EXPECT_EQ(folder->GetFindData(Find("link-file"))->size, 5);  // the target's size
  EXPECT_EQ(folder->GetFindData(Find("sub"))->size, 0);
  // A folder with a subfolder, and one without.
  auto has = [&](const char* name) {
    const TItemIdList item = Find(name);
    // Only HasSubfolder is requested, so only that bit is checked.
    return (*folder->GetAttributesOf(std::span(&item, 1), HasSubfolder) & HasSubfolder) != 0;
  };
  EXPECT_FALSE(has("sub"));
  mkdir((dir + "/sub/deeper").c_str(), 0755);
  // After a folder is created inside sub, the same query flips to true, so the attribute is worked
  // out again on each call.
  EXPECT_TRUE(has("sub"));
}

TEST_F(RealFolderTest, RenameOntoAnExistingNameIsRefusedAndLosesNothing) {
  const TRenameResult refused = folder->SetNameOf(Find("plain.txt"), "star*.txt");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "A file or folder named \"star*.txt\" already exists.");
  // The refused rename overwrote nothing: both files keep their contents.
  EXPECT_EQ(ReadFileBytes(dir + "/star*.txt"), "keep me");
  EXPECT_EQ(ReadFileBytes(dir + "/plain.txt"), "plain");
  // Folders too.
  EXPECT_FALSE(folder->SetNameOf(Find("sub"), "plain.txt").ok);

  // A name containing "?" is renamed to a non-UTF-8 name; the old name disappears and newItem
  // carries the new raw bytes.
  const TRenameResult done = folder->SetNameOf(Find("what?.txt"), "caf\xe9-2.txt");
  ASSERT_TRUE(done.ok) << done.error;
  EXPECT_EQ(ReadFileBytes(dir + "/caf\xe9-2.txt"), "q");
  EXPECT_NE(access((dir + "/what?.txt").c_str(), F_OK), 0);
  EXPECT_EQ(done.newItem.Item(0).name, "caf\xe9-2.txt");
}

TEST_F(RealFolderTest, HomeAndTrashComeFromTheTestsOwnFolders) {
  // The data and trash folders are created under XDG_DATA_HOME as set in SetUp, and a fresh
  // namespace is built only after they exist.
  ASSERT_EQ(mkdir(tmp.File("data").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.File("data/Trash").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.File("data/Trash/files").c_str(), 0700), 0);
  TShellNamespace fresh(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  EXPECT_EQ(fresh.HomeDir(), tmp.path);
  EXPECT_EQ(fresh.TrashDir(), tmp.File("data/Trash/files"));
  EXPECT_TRUE(fresh.IsEqual(fresh.HomeList(), *fresh.ParsePath(tmp.path)));
  EXPECT_TRUE(fresh.IsEqual(fresh.TrashList(), *fresh.RootFolderList(TGXRootFolder::rBitBucket)));
  // The temporary config has no autostart folder, so rStartup gives a list that has no path.
  EXPECT_EQ(fresh.PathOf(*fresh.RootFolderList(TGXRootFolder::rStartup)), std::nullopt);  // no autostart folder
}
