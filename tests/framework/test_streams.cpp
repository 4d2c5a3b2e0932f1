#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;

TEST(MemoryStream, ShortReadsAndSeeks) {
  TMemoryStream s;
  EXPECT_EQ(s.Write("hello", 5), 5);
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 3);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);  // only two bytes left
  EXPECT_STREQ(buf, "lo");
  EXPECT_EQ(s.Read(buf, 8), 0);
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::soBeginning), -1);
  s.SetPosition(10);  // past the end: writing there fills the gap with zeros
  s.WriteBuffer("!", 1);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Bytes()[7], 0);
  s.SetPosition(0);
  EXPECT_THROW(s.ReadBuffer(buf, 12), EReadError);
}

TEST(MemoryStream, CopyFromWholeSource) {
  TMemoryStream a(std::vector<uint8_t>{1, 2, 3, 4});
  a.SetPosition(3);
  TMemoryStream b;
  EXPECT_EQ(b.CopyFrom(a, 0), 4);  // 0 means all of the source from its start
  EXPECT_EQ(b.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(MemoryStream, GrowsByManyWritesKeepingEveryByte) {
  // Rows of an odd length written one after another, as the image writers do, through several
  // enlargements of the memory; then part of it overwritten in place.
  TMemoryStream s;
  std::vector<uint8_t> expected;
  for (int row = 0; row < 3000; ++row) {
    std::vector<uint8_t> bytes(1 + row % 997);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(row * 31 + i);
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  s.SetPosition(5);
  s.WriteBuffer("abc", 3);
  std::copy_n("abc", 3, expected.begin() + 5);
  EXPECT_EQ(s.Size(), int64_t(expected.size()));
  EXPECT_TRUE(s.Bytes() == expected);

  // Growing by SetSize reads as zeros, even where bytes were written before a shrink.
  s.SetSize(4);
  s.SetSize(10);
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{expected[0], expected[1], expected[2], expected[3], 0, 0, 0, 0, 0, 0}));
  s.SetPosition(20);  // a write past the end after a shrink: the gap is zeros too
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Bytes()[15], 0);
  EXPECT_EQ(s.Bytes()[20], 'z');

  // Copies are independent; a moved-from stream is empty.
  TMemoryStream copy(s);
  copy.Memory()[0] = 99;
  EXPECT_NE(s.Bytes()[0], 99);
  EXPECT_EQ(copy.Position(), s.Position());
  TMemoryStream moved(std::move(copy));
  EXPECT_EQ(moved.Size(), 21);
  EXPECT_EQ(copy.Size(), 0);  // NOLINT(bugprone-use-after-move): the state after a move is defined
  copy = moved;
  EXPECT_TRUE(copy.Bytes() == moved.Bytes());
  moved.Clear();
  EXPECT_EQ(moved.Size(), 0);
  char byte = 0;
  EXPECT_EQ(moved.Read(&byte, 1), 0);
}

TEST(FileStream, ErrorsNameTheFile) {
  TTempDir dir;
  try {
    TFileStream f(dir.path + "/missing.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    EXPECT_STREQ(e.ClassName(), "EFOpenError");
  }
}

// Readers that must never stall open with fmRegularOnly: a FIFO without a writer, a device and a
// folder are refused at once with the reason; a regular file (also behind a link) reads normally.
TEST(FileStream, RegularOnlyRefusesWhatIsNoRegularFile) {
  TTempDir dir;
  const std::string fifo = dir.path + "/pipe", file = dir.path + "/data.bin", link = dir.path + "/link";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    TFileStream out(file, fmCreate);
    out.Write("abc", 3);
  }
  ASSERT_EQ(symlink("data.bin", link.c_str()), 0);
  struct TCase {
    std::string path, reason;
  } refused[] = {{fifo, "Not a regular file"}, {"/dev/zero", "Not a regular file"}, {dir.path, std::strerror(EISDIR)}};
  for (const TCase& c : refused) {
    try {
      TFileStream f(c.path, fmOpenRead | fmRegularOnly);
      ADD_FAILURE() << c.path << " was opened";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + c.path + "\". " + c.reason);
    }
  }
  for (const std::string& path : {file, link}) {
    TFileStream f(path, fmOpenRead | fmRegularOnly);
    char buf[4] = {};
    EXPECT_EQ(f.Read(buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
  }
}

TEST(WriteFileAtomic, FailureKeepsTheOldFile) {
  TTempDir dir;
  const std::string path = dir.path + "/picture.bmp";
  WriteFileAtomic(path, [](TStream& s) { s.WriteBuffer("old", 3); });
  EXPECT_THROW(WriteFileAtomic(path,
                               [](TStream& s) {
                                 s.WriteBuffer("new", 3);
                                 throw EWriteError("Stream write error");
                               }),
               EWriteError);
  EXPECT_EQ(ReadWholeFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++files;
  EXPECT_EQ(files, 1);
  WriteFileAtomic(path, [](TStream& s) { s.WriteBuffer("new!", 4); });
  EXPECT_EQ(ReadWholeFile(path).size(), 4u);
}

// Saving through a symbolic link writes the file at the link's end and keeps every link; the file keeps
// its permission bits; a link that points nowhere creates its target.
TEST(WriteFileAtomic, SymbolicLinksWriteTheFileTheyLeadTo) {
  namespace fs = std::filesystem;
  TTempDir dir;
  fs::create_directories(dir.File("real"));
  fs::create_directories(dir.File("links"));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link path, what it holds
    std::string target;                                     // the file at the end, relative to dir
    bool exists;
  } cases[] = {
      {"a relative link", {{"links/a.png", "../real/a.png"}}, "real/a.png", true},
      {"an absolute link", {{"links/b.png", dir.File("real/b.png")}}, "real/b.png", true},
      {"a chain of links", {{"links/c.png", "c2.png"}, {"links/c2.png", "../real/c.png"}}, "real/c.png", true},
      {"a link that points nowhere", {{"links/d.png", "../real/d.png"}}, "real/d.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir.File(c.target);
    if (c.exists) {
      WriteFileAtomic(target, [](TStream& s) { s.WriteBuffer("old", 3); });
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir.File(link));
    const std::string first = dir.File(c.links.front().first);
    WriteFileAtomic(first, [](TStream& s) { s.WriteBuffer("new!", 4); });
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
      EXPECT_EQ(fs::read_symlink(dir.File(link)).string(), to);
    }
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(ReadWholeFile(target), (std::vector<uint8_t>{'n', 'e', 'w', '!'}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (c.exists) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
  }
  // No temporary file is left in either folder: the links' folder holds the links only.
  int leftovers = 0;
  for (const char* sub : {"real", "links"})
    for (auto& e : fs::directory_iterator(dir.File(sub)))
      leftovers += e.path().filename().string().front() == '.';
  EXPECT_EQ(leftovers, 0);
  // A loop of links is an error and creates nothing.
  fs::create_symlink("loop2", dir.File("links/loop1"));
  fs::create_symlink("loop1", dir.File("links/loop2"));
  EXPECT_THROW(WriteFileAtomic(dir.File("links/loop1"), [](TStream& s) { s.WriteBuffer("x", 1); }), EFCreateError);
  EXPECT_TRUE(fs::is_symlink(dir.File("links/loop1")));
}

// Only a regular file is ever replaced: a pipe, a folder or a device, named directly or at the end of a
// link, is refused with the reason and stays what it was, and no temporary file is left. A link to
// nowhere creates its target for a user's file, and is refused for a state file of the program.
TEST(WriteFileAtomic, ReplacesOnlyRegularFiles) {
  namespace fs = std::filesystem;
  TTempDir dir;
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  fs::create_directory(dir.File("folder"));
  fs::create_symlink("pipe", dir.File("to-pipe"));
  fs::create_symlink("folder", dir.File("to-folder"));
  fs::create_symlink("/dev/null", dir.File("to-device"));
  fs::create_symlink("nowhere/x.cfg", dir.File("to-nowhere"));
  using TWrite = void (*)(const std::string&, const std::function<void(TStream&)>&);
  struct Case {
    const char* name;
    bool stateFile;
  } writers[] = {{"a user's file", false}, {"a state file", true}};
  for (const Case& w : writers) {
    SCOPED_TRACE(w.name);
    const TWrite write = w.stateFile ? WriteStateFileAtomic : WriteFileAtomic;
    std::vector<std::string> refused = {"pipe", "to-pipe", "folder", "to-folder", "to-device"};
    if (w.stateFile) refused.push_back("to-nowhere");
    for (const std::string& name : refused) {
      try {
        write(dir.File(name), [](TStream& s) { s.WriteBuffer("data", 4); });
        ADD_FAILURE() << name << " was written";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir.File(name) + "\". Not a regular file");
      }
    }
    EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
    EXPECT_TRUE(fs::is_directory(dir.File("folder")));
    EXPECT_TRUE(fs::is_empty(dir.File("folder")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(dir.File("to-nowhere")));
    EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  }
  fs::create_directory(dir.File("nowhere"));
  WriteFileAtomic(dir.File("to-nowhere"), [](TStream& s) { s.WriteBuffer("data", 4); });
  EXPECT_EQ(ReadWholeFile(dir.File("nowhere/x.cfg")).size(), 4u);
  // Once the link leads to a regular file, a state file is written through it as well.
  WriteStateFileAtomic(dir.File("to-nowhere"), [](TStream& s) { s.WriteBuffer("state", 5); });
  EXPECT_EQ(ReadWholeFile(dir.File("nowhere/x.cfg")).size(), 5u);
  EXPECT_TRUE(fs::is_symlink(dir.File("to-nowhere")));
  int leftovers = 0;
  for (const char* sub : {".", "folder", "nowhere"})
    for (auto& e : fs::directory_iterator(dir.File(sub))) leftovers += e.path().filename().string().front() == '.';
  EXPECT_EQ(leftovers, 0);
}

// A file that its owner cannot read or write is replaced by one the owner can: the old bits are kept
// for the group and others, never the owner's lack of them.
TEST(WriteFileAtomic, TheOwnerCanAlwaysReadAndWriteTheNewFile) {
  TTempDir dir;
  const std::string path = dir.File("quorel.cfg");
  const struct {
    mode_t before, after;
  } cases[] = {{0000, 0600}, {0400, 0600}, {0244, 0644}, {0640, 0640}, {04755, 0755}};
  for (const auto& c : cases) {
    WriteStateFileAtomic(path, [](TStream& s) { s.WriteBuffer("old", 3); });
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    WriteStateFileAtomic(path, [](TStream& s) { s.WriteBuffer("new!", 4); });
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
    EXPECT_EQ(ReadPlainFileHead(path, 64), "new!") << std::oct << c.before;
  }
}

// Stored files are read without blocking and only when regular: a pipe with no writer, a device (also
// behind a link) and a folder give nothing at once; a regular file gives at most the limit. The memory
// taken follows the file, so a limit far beyond any memory costs nothing for a small file.
TEST(ReadPlainFileHead, ReadsRegularFilesOnlyUpToTheLimit) {
  namespace fs = std::filesystem;
  TTempDir dir;
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero"));
  fs::create_symlink("pipe", dir.File("to-pipe"));
  WriteFileAtomic(dir.File("ten"), [](TStream& s) { s.WriteBuffer("0123456789", 10); });
  WriteFileAtomic(dir.File("empty"), [](TStream&) {});
  fs::create_symlink("ten", dir.File("to-ten"));
  const size_t huge = SIZE_MAX / 4;
  const struct {
    const char* name;
    size_t limit;
    std::optional<std::string> expected;
  } cases[] = {
      {"missing", 64, std::nullopt},       {"pipe", 64, std::nullopt},       {"to-pipe", 64, std::nullopt},
      {"zero", huge, std::nullopt},        {".", 64, std::nullopt},          {"ten", 64, "0123456789"},
      {"ten", 10, "0123456789"},           {"ten", 4, "0123"},               {"ten", 0, ""},
      {"to-ten", huge, "0123456789"},      {"empty", huge, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadPlainFileHead(dir.File(c.name), c.limit), c.expected) << c.name << " " << c.limit;
  EXPECT_EQ(ReadPlainFileHead("/dev/zero", 16), std::nullopt);
  // What gave nothing says why: the system's error, or the kind of file that is not a regular one.
  for (const auto& [name, error, folder] : {std::tuple{"missing", ENOENT, false}, std::tuple{"pipe", 0, false},
                                            std::tuple{"zero", 0, false}, std::tuple{".", 0, true}}) {
    TPlainReadFailure failure{-1, false};
    EXPECT_EQ(ReadPlainFileHead(dir.File(name), 64, &failure), std::nullopt) << name;
    EXPECT_EQ(failure.error, error) << name;
    EXPECT_EQ(failure.folder, folder) << name;
  }

  // A whole file is read the same way; one beyond its limit is refused, not cut.
  EXPECT_THROW(ReadWholeFile(dir.File("pipe")), EFOpenError);
  EXPECT_THROW(ReadWholeFile(dir.File("zero")), EFOpenError);
  EXPECT_EQ(ReadWholeFile(dir.File("ten"), 10).size(), 10u);
  EXPECT_THROW(ReadWholeFile(dir.File("ten"), 9), EFOpenError);
  TMemoryStream memory;
  EXPECT_THROW(memory.LoadFromFile(dir.File("to-pipe")), EFOpenError);
}

TEST(WriteFileAtomic, FullDiskIsAnError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TFileStream full("/dev/full", fmOpenWrite);
  std::vector<uint8_t> data(1 << 16, 7);
  EXPECT_THROW(full.WriteBuffer(data.data(), static_cast<int64_t>(data.size())), EWriteError);
}

// A write the system refuses names the file being written and the system's reason, whatever the
// writer made of the failed write (its own message, or none), and leaves neither the file nor a
// temporary one: the file a full disk cut short is never there to be taken for a whole one.
TEST(WriteFileAtomic, ARefusedWriteNamesTheFileAndTheSystemsReason) {
  const std::vector<uint8_t> data(1 << 16, 7);
  const int64_t size = static_cast<int64_t>(data.size());
  struct Case {
    const char* name;
    std::function<void(TStream&)> write;
  };
  const Case cases[] = {
      {"the stream's own write", [&](TStream& s) { s.WriteBuffer(data.data(), size); }},
      {"a writer with a message of its own",
       [&](TStream& s) {
         if (s.Write(data.data(), size) != size) throw Exception("codec_write failed.");
       }},
      {"a writer that does not look", [&](TStream& s) { s.Write(data.data(), size); }},
  };
  const auto check = [&](const std::string& folder, const char* reason) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = folder + "/shot one.png";
      try {
        WriteFileAtomic(path, c.write);
        ADD_FAILURE() << "the write was not refused";
      } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + path + "\". " + reason);
      }
      EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
  };
  TTempDir dir;
  {
    TFileSizeLimit limit(4096);
    check(dir.path, "File too large");
  }
  TSmallDisk disk(dir.File("small"), 32 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small disk; the file-size limit was tested";
  check(disk.Folder(), "No space left on device");
}

TEST(MessageSeam, ScriptedAnswersAndRecords) {
  TScriptedMessages script;
  script.Answer(mrNo);
  EXPECT_EQ(MessageDlg("Do you want to DELETE unsaved images?", "Confirmation", TMsgDlgType::mtConfirmation,
                       mbYes | mbNo),
            mrNo);
  EXPECT_EQ(MessageDlg("Second", "Warning", TMsgDlgType::mtWarning, mbOK), mrOk);  // queue empty: default
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[0].caption, "Confirmation");
}

TEST(FormatText, LongAndShort) {
  EXPECT_EQ(Format("Frame %d does not exist", 3), "Frame 3 does not exist");
  std::string big(1000, 'x');
  EXPECT_EQ(Format("%s!", big.c_str()).size(), 1001u);
}

// Every name and path the file system takes can be written: the temporary file beside the target is
// never longer than the target's own name or path, so a name at the folder's limit (255 bytes) and a
// path at the system's limit (4,095 bytes) are written and replaced like any other.
TEST(WriteFileAtomic, NamesAndPathsAtTheSystemsLimitsAreWritten) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    size_t nameBytes;  // of the file's own name
    size_t pathBytes;  // of the whole path; 0 for a file straight in the test's folder
  };
  const Case cases[] = {
      {"a name of 248 bytes", 248, 0},
      {"a name of 255 bytes", 255, 0},
      {"a name of one byte", 1, 0},
      {"a path of 4,095 bytes with a long name", 200, 4095},
      {"a path of 4,095 bytes with a short name", 5, 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    std::string folder = dir.path;
    if (c.pathBytes > 0) {
      // Folders of at most 250 bytes each, the last one filling the path up to the length wanted.
      size_t left = c.pathBytes - folder.size() - 1 - c.nameBytes;
      while (left > 0) {
        const size_t part = left > 251 ? 250 : left - 1;
        folder += "/" + std::string(part, 'd');
        left -= part + 1;
        ASSERT_TRUE(fs::create_directory(folder));
      }
    }
    const std::string path = folder + "/" + std::string(c.nameBytes - (c.nameBytes > 4 ? 4 : 0), 'n') +
                             (c.nameBytes > 4 ? ".bmp" : "");
    ASSERT_EQ(path.size() - folder.size() - 1, c.nameBytes);
    if (c.pathBytes > 0) {
      ASSERT_EQ(path.size(), c.pathBytes);
    }
    for (const char* text : {"first", "second!"}) {
      EXPECT_NO_THROW(WriteFileAtomic(path, [text](TStream& s) { s.WriteBuffer(text, std::strlen(text)); }));
      const std::vector<uint8_t> back = ReadWholeFile(path);
      EXPECT_EQ(std::string(back.begin(), back.end()), text);
    }
    // Nothing but the file is left in its folder.
    int files = 0;
    for (auto& e : fs::directory_iterator(folder)) (void)e, ++files;
    EXPECT_EQ(files, 1);
  }
}
