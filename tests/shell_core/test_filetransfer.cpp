// Copy, move and link into a folder on the real file system, with a backend that can pretend the
// target is on another file system and fail a chosen call half way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "shell/core/filetransfer.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Every name under Path, relative, sorted ("a", "a/b", ...).
std::set<std::string> Tree(const std::string& path) {
  // Every entry below the given folder is listed, but not the folder itself, so an empty folder
  // gives an empty set. A set makes comparisons independent of the order the iterator yields
  // entries in.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(path))
    names.insert(e.path().lexically_relative(path).string());
  return names;
}

// The kernel's calls, with EXDEV for renames into or out of the folder OtherDevice when it is set (as if
// it were another file system), and scripted failures: calls of an operation on a name fail with an errno.
class TScriptedBackend final : public TFileOperationBackend {
public:
  // An empty value turns the EXDEV simulation off. A path counts as inside only when it starts
  // with this folder followed by "/". With "/t/dst", "/t/dst/a.txt" is inside, while "/t/dst"
  // itself and "/t/dst2/x" are not.
  std::string otherDevice;
  struct TFailure {
    std::string op;
    std::string name;  // the last component of the path the call is about
    int err;
  };
  // Entries are matched on operation and base name, and the first match wins. A name therefore
  // fails wherever it occurs in the tree.
  std::vector<TFailure> failures;

  int Stat(const std::string& p, bool f, TFileOpStat& i) override { return real_->Stat(p, f, i); }
  int ReadDir(const std::string& p, std::vector<std::string>& n) override { return real_->ReadDir(p, n); }
  // A rename returns EXDEV when exactly one side is under otherDevice, which pushes the operation
  // into its copy-then-delete path. Renames entirely inside or entirely outside reach the real
  // backend.
  int RenameNoReplace(const std::string& a, const std::string& b) override {
    if (CrossDevice(a, b)) return EXDEV;
    return real_->RenameNoReplace(a, b);
  }
  int RenameReplace(const std::string& a, const std::string& b) override {
    if (CrossDevice(a, b)) return EXDEV;
    return real_->RenameReplace(a, b);
  }
  // The script is consulted with the source path. A failure on "two.txt" fires while copying
  // src/folder/inner/two.txt, before any bytes are written.
  int CopyFile(const std::string& a, const std::string& b) override {
    if (const int err = Scripted("CopyFile", a)) return err;
    return real_->CopyFile(a, b);
  }
  int MakeFolder(const std::string& p) override { return real_->MakeFolder(p); }
  int SetModeAndTime(const std::string& p, uint32_t m, int64_t t) override { return real_->SetModeAndTime(p, m, t); }
  int ReadLink(const std::string& p, std::string& t) override { return real_->ReadLink(p, t); }
  int MakeLink(const std::string& t, const std::string& p) override { return real_->MakeLink(t, p); }
  // Scripted by the name of the file being removed, so a source file can be made to survive a
  // cross-device move.
  int Unlink(const std::string& p) override {
    if (const int err = Scripted("Unlink", p)) return err;
    return real_->Unlink(p);
  }
  int RemoveFolder(const std::string& p) override { return real_->RemoveFolder(p); }

private:
  // Does the real kernel calls. Each override that is not scripted forwards straight to it.
  std::unique_ptr<TFileOperationBackend> real_ = MakeRealFileOperationBackend();
  bool CrossDevice(const std::string& a, const std::string& b) const {
    if (otherDevice.empty()) return false;
    // rfind with start position 0 only matches at the beginning, so this is a prefix test.
    const auto inside = [&](const std::string& p) { return p.rfind(otherDevice + "/", 0) == 0; };
    return inside(a) != inside(b);
  }
  // Returning 0 means no failure is scripted and the call proceeds. BaseName drops trailing
  // slashes, as the PathNames test shows.
  int Scripted(const std::string& op, const std::string& path) {
    for (const TFailure& f : failures)
      if (f.op == op && f.name == BaseName(path)) return f.err;
    return 0;
  }
};

// Answers questions from a queue (Yes when empty), cancels at a chosen progress call, records changes.
class TRecordingHost final : public TFileOperationHost {
public:
  // Consumed from the front, one per question.
  std::deque<TOverwriteAnswer> answers;
  std::vector<std::string> asked;
  std::vector<std::string> progress;
  // The default of -1 never matches, because the first progress call has index 0.
  int cancelAt = -1;  // the progress call (0-based) that answers "cancel"
  std::vector<TFileOpChange> changes;

  TOverwriteAnswer AskOverwrite(const std::string& destination) override {
    asked.push_back(destination);
    if (answers.empty()) return TOverwriteAnswer::Yes;
    const TOverwriteAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool Progress(const std::string& current, int, int) override {
    progress.push_back(current);
    // Returns false exactly once, on call number cancelAt. With cancelAt 2, the first two calls
    // continue and the third cancels.
    return static_cast<int>(progress.size()) - 1 != cancelAt;
  }
  void Changed(const TFileOpChange& change) override { changes.push_back(change); }
};

class FileOperationsTest : public ::testing::Test {
protected:
  // Builds src with two files, a nested folder and a relative link folder/link -> one.txt; dst
  // starts empty.
  void SetUp() override {
    src = tmp.File("src");
    dst = tmp.File("dst");
    fs::create_directories(src + "/folder/inner");
    fs::create_directories(dst);
    WriteFileBytes(src + "/a.txt", "alpha");
    WriteFileBytes(src + "/b.txt", "beta");
    WriteFileBytes(src + "/folder/one.txt", "one");
    WriteFileBytes(src + "/folder/inner/two.txt", "two");
    ASSERT_EQ(symlink("one.txt", (src + "/folder/link").c_str()), 0);
    // Mode 0640 and the mtime below are unusual values, so that the copy test can tell preserved
    // metadata from defaults.
    chmod((src + "/a.txt").c_str(), 0640);
    // UTIME_OMIT in the first entry leaves the access time alone. The second entry sets the
    // modification time to 1000000000 s and 123456789 ns, which the copy test checks to the
    // nanosecond.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    utimensat(AT_FDCWD, (src + "/a.txt").c_str(), times, 0);
  }

  // Each name is prefixed with src and sent to dst. Backend and host belong to the fixture, so the
  // host's records accumulate across calls within one test.
  TFileOperationResult Run(TFileOperationKind kind, const std::vector<std::string>& names) {
    std::vector<std::string> sources;
    for (const std::string& n : names) sources.push_back(src + "/" + n);
    return RunFileOperation(backend, kind, sources, dst, host);
  }

  TTempDir tmp;
  std::string src, dst;
  TScriptedBackend backend;
  TRecordingHost host;
};

// Two sources give two changes: one per top-level object, not one per file inside the folder.
TEST_F(FileOperationsTest, CopyKeepsContentsModeTimeAndLinksAndPostsOneChangePerObject) {
  const TFileOperationResult r = Run(TFileOperationKind::Copy, {"a.txt", "folder"});
  EXPECT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "alpha");
  struct stat st {};
  ASSERT_EQ(stat((dst + "/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(Tree(dst), (std::set<std::string>{"a.txt", "folder", "folder/inner", "folder/inner/two.txt",
                                              "folder/link", "folder/one.txt"}));
  EXPECT_EQ(fs::read_symlink(dst + "/folder/link"), "one.txt");
  // Copy leaves the source in place.
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  ASSERT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.changes[1].kind, TFileOpChange::TKind::Created);
  EXPECT_TRUE(host.changes[1].folder);
  EXPECT_EQ(host.changes[1].path, dst + "/folder");
}

// The FIFO is the only error. The rest of the folder is still copied.
TEST_F(FileOperationsTest, SpecialFilesAreSkippedWithTheReasonAndTheRestIsCopied) {
  ASSERT_EQ(mkfifo((src + "/folder/pipe").c_str(), 0644), 0);
  const TFileOperationResult r = Run(TFileOperationKind::Copy, {"folder"});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "Skipped \"" + src + "/folder/pipe\": it is a FIFO, which is not copied.");
  EXPECT_TRUE(fs::exists(dst + "/folder/inner/two.txt"));
  EXPECT_FALSE(fs::exists(dst + "/folder/pipe"));
}

// An equal inode number proves the folder was renamed rather than copied and deleted.
TEST_F(FileOperationsTest, MoveOnOneFileSystemRenamesTheObjectItself) {
  struct stat before {};
  ASSERT_EQ(stat((src + "/folder").c_str(), &before), 0);
  const TFileOperationResult r = Run(TFileOperationKind::Move, {"folder", "b.txt"});
  EXPECT_TRUE(r.Ok());
  struct stat after {};
  ASSERT_EQ(stat((dst + "/folder").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(fs::exists(src + "/folder"));
  EXPECT_EQ(ReadFileBytes(dst + "/b.txt"), "beta");
  ASSERT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.changes[0].kind, TFileOpChange::TKind::Renamed);
  EXPECT_EQ(host.changes[0].newPath, dst + "/folder");
}

// Making dst the other device forces EXDEV, so the move becomes a copy followed by removal of the
// source. That yields a Created change and then a Deleted change for the source.
TEST_F(FileOperationsTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  backend.otherDevice = dst;
  const TFileOperationResult r = Run(TFileOperationKind::Move, {"folder"});
  EXPECT_TRUE(r.Ok()) << (r.errors.empty() ? "" : r.errors[0]);
  EXPECT_FALSE(fs::exists(src + "/folder"));
  EXPECT_EQ(ReadFileBytes(dst + "/folder/inner/two.txt"), "two");
  ASSERT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.changes[0].kind, TFileOpChange::TKind::Created);
  EXPECT_EQ(host.changes[1].kind, TFileOpChange::TKind::Deleted);
  EXPECT_EQ(host.changes[1].path, src + "/folder");
}

// The copy fails at the deepest file. The source must keep every entry and dst must hold nothing,
// and no change may be posted for the aborted object.
TEST_F(FileOperationsTest, MoveAcrossFileSystemsFailingHalfWayLeavesTheSourceWholeAndNoTrace) {
  backend.otherDevice = dst;
  backend.failures.push_back({"CopyFile", "two.txt", ENOSPC});
  const auto before = Tree(src);
  const TFileOperationResult r = Run(TFileOperationKind::Move, {"folder"});
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0], "Cannot move \"" + src + "/folder/inner/two.txt\": " + ErrorText(ENOSPC));
  EXPECT_EQ(Tree(src), before);
  EXPECT_EQ(ReadFileBytes(src + "/folder/inner/two.txt"), "two");
  EXPECT_TRUE(Tree(dst).empty());  // not even the temporary copy
  EXPECT_TRUE(host.changes.empty());
}

// The copy itself completes, so the undeletable file then exists on both sides.
TEST_F(FileOperationsTest, MoveAcrossFileSystemsKeepsWhatCannotBeRemovedFromTheSource) {
  backend.otherDevice = dst;
  backend.failures.push_back({"Unlink", "one.txt", EACCES});
  const TFileOperationResult r = Run(TFileOperationKind::Move, {"folder"});
  ASSERT_EQ(r.errors.size(), 2u);  // the file, then its folder that is not empty
  EXPECT_NE(r.errors[0].find("one.txt"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(src + "/folder/one.txt"), "one");
  EXPECT_EQ(ReadFileBytes(dst + "/folder/one.txt"), "one");
}

// The first run answers No for a.txt and Yes for b.txt. The skipped file is not an error, so the
// result is still Ok.
TEST_F(FileOperationsTest, ClashIsAskedAndAnsweredNoYesCancel) {
  WriteFileBytes(dst + "/a.txt", "old a");
  WriteFileBytes(dst + "/b.txt", "old b");
  host.answers = {TOverwriteAnswer::No, TOverwriteAnswer::Yes};
  TFileOperationResult r = Run(TFileOperationKind::Copy, {"a.txt", "b.txt"});
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(host.asked, (std::vector<std::string>{dst + "/a.txt", dst + "/b.txt"}));
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "old a");
  EXPECT_EQ(ReadFileBytes(dst + "/b.txt"), "beta");

  // Cancel stops everything after it; the object asked about is untouched.
  WriteFileBytes(dst + "/a.txt", "old a");
  // Cancel on the first clash stops the move before folder is reached.
  host.answers = {TOverwriteAnswer::Cancel};
  r = Run(TFileOperationKind::Move, {"a.txt", "folder"});
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "old a");
  EXPECT_TRUE(fs::exists(src + "/a.txt"));
  EXPECT_TRUE(fs::exists(src + "/folder"));
  EXPECT_FALSE(fs::exists(dst + "/folder"));

  // The question is the destination path followed by a fixed two-line text.
  EXPECT_EQ(OverwriteQuestion(dst + "/a.txt"), dst + "/a.txt already exists.\nDo you want to overwrite it?");
}

// The host answers Yes by default. The first move fails in CopyFile with EIO and must leave both
// files as they were.
TEST_F(FileOperationsTest, ReplacingAcrossFileSystemsWritesThroughATemporaryFile) {
  backend.otherDevice = dst;
  WriteFileBytes(dst + "/a.txt", "old a");
  backend.failures.push_back({"CopyFile", "a.txt", EIO});
  TFileOperationResult r = Run(TFileOperationKind::Move, {"a.txt"});
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "old a");  // the failed copy never touched it
  EXPECT_EQ(ReadFileBytes(src + "/a.txt"), "alpha");
  backend.failures.clear();
  // With the failure cleared, the move replaces the file. Only a.txt may remain in dst, so no
  // temporary name is left behind.
  r = Run(TFileOperationKind::Move, {"a.txt"});
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "alpha");
  EXPECT_FALSE(fs::exists(src + "/a.txt"));
  EXPECT_EQ(Tree(dst), std::set<std::string>{"a.txt"});
}

// dst/folder is created first so that the first case is a clash on a folder. It must be refused
// without asking the host.
TEST_F(FileOperationsTest, RefusedObjects) {
  fs::create_directories(dst + "/folder");
  struct TCase {
    TFileOperationKind kind;
    std::string source;
    std::string target;
    std::string error;
  };
  const std::vector<TCase> cases = {
      {TFileOperationKind::Copy, src + "/folder", dst, "Cannot copy \"" + src + "/folder\": \"" + dst +
                                                           "/folder\" already exists."},
      {TFileOperationKind::Move, src + "/folder", src + "/folder/inner",
       "Cannot move \"" + src + "/folder\": The destination folder is inside the source folder."},
      {TFileOperationKind::Copy, src + "/folder", src + "/folder",
       "Cannot copy \"" + src + "/folder\": The destination folder is inside the source folder."},
      {TFileOperationKind::Copy, src + "/a.txt", src,
       "Cannot copy \"" + src + "/a.txt\": The source and the destination are the same object."},
      {TFileOperationKind::Copy, src + "/missing", dst, "Cannot copy \"" + src + "/missing\": " + ErrorText(ENOENT)},
      {TFileOperationKind::Copy, "a.txt", dst, "Cannot copy \"a.txt\": Not an absolute path."},
      {TFileOperationKind::Copy, src + "/b.txt", src + "/a.txt", "Cannot copy \"" + src + "/a.txt\": " +
                                                                     ErrorText(ENOTDIR)},
  };
  // The whole temp folder is snapshotted around each case, so any stray file or removal in either
  // src or dst fails the case.
  for (const TCase& c : cases) {
    const auto before = Tree(tmp.path);
    const TFileOperationResult r = RunFileOperation(backend, c.kind, {c.source}, c.target, host);
    ASSERT_EQ(r.errors.size(), 1u) << c.source;
    EXPECT_EQ(r.errors[0], c.error);
    EXPECT_EQ(Tree(tmp.path), before) << c.error;
  }
  EXPECT_TRUE(host.asked.empty());
  // Moving an object to where it already is does nothing and says nothing.
  EXPECT_TRUE(RunFileOperation(backend, TFileOperationKind::Move, {src + "/a.txt"}, src, host).Ok());
  EXPECT_EQ(ReadFileBytes(src + "/a.txt"), "alpha");
}

TEST_F(FileOperationsTest, CancelAfterTheCurrentObjectLeavesNoPartialObject) {
  // Progress calls: a.txt, folder, one.txt (cancel) -> a.txt stands, the folder copy is removed.
  host.cancelAt = 2;
  // b.txt is never reached. r.created lists only objects that were finished before the cancel.
  const TFileOperationResult r = Run(TFileOperationKind::Copy, {"a.txt", "folder", "b.txt"});
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(Tree(dst), std::set<std::string>{"a.txt"});
  EXPECT_EQ(r.created, std::vector<std::string>{dst + "/a.txt"});
}

// The link holds the source's absolute path. Reading through a.txt's link gives the source's
// contents.
TEST_F(FileOperationsTest, LinkMakesASymbolicLinkToTheAbsolutePath) {
  const TFileOperationResult r = Run(TFileOperationKind::Link, {"folder", "a.txt"});
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(fs::read_symlink(dst + "/folder"), src + "/folder");
  EXPECT_EQ(ReadFileBytes(dst + "/a.txt"), "alpha");
  EXPECT_TRUE(fs::is_symlink(dst + "/a.txt"));
}

// The two names differ only in letter case. No question is asked because names are compared byte
// for byte, so both files coexist afterwards.
TEST_F(FileOperationsTest, NamesAreBytesAndKeepTheirCase) {
  WriteFileBytes(src + "/Caf\xe9 N\xc3\xa4me.TXT", "latin-1 and UTF-8");
  WriteFileBytes(dst + "/caf\xe9 n\xc3\xa4me.txt", "another file");
  const TFileOperationResult r = Run(TFileOperationKind::Copy, {"Caf\xe9 N\xc3\xa4me.TXT"});
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(ReadFileBytes(dst + "/Caf\xe9 N\xc3\xa4me.TXT"), "latin-1 and UTF-8");
  EXPECT_EQ(ReadFileBytes(dst + "/caf\xe9 n\xc3\xa4me.txt"), "another file");
}

// A trailing slash is ignored, and "/" is its own base name. The folder of a top-level path is
// "/". Joining onto "/" adds no second slash.
TEST(PathNames, BaseFolderAndJoin) {
  EXPECT_EQ(BaseName("/a/b"), "b");
  EXPECT_EQ(BaseName("/a/b//"), "b");
  EXPECT_EQ(BaseName("/"), "/");
  EXPECT_EQ(FolderOf("/a/b"), "/a");
  EXPECT_EQ(FolderOf("/a"), "/");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("/a", "x"), "/a/x");
}

}  // namespace
