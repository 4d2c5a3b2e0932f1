/*
 * Tests the link database, a work-folder file of three-line records (picture path, URL, note path)
 * ending in CRLF, and the one note file per picture whose name GetCommentFileName derives from the
 * picture path. The fixture gives each test a fresh work folder, a shots folder for pictures and
 * the database path; the tests call AddLink, UpdateLink, RemoveLink and ConfirmOverwriteLinked and
 * then compare the bytes on disk. Other cases cover damaged databases read tolerantly, line breaks
 * that would split a record, writes that fail under a file-size limit, and the memory and record
 * bound of one reading.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/linkdb.h"
#include "app_core/filefixtures.h"
#include "framework/exceptions.h"
#include "framework/workfolder.h"
#include "support/fulldisk.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

// Pictures go in shots, and db is where the link functions keep the database inside the work
// folder; they reach it without being given the path.
struct LinkDbTest : ::testing::Test {
  TTempWorkFolder work;
  std::string shots;
  std::string db;
  void SetUp() override {
    WorkFolder();
    shots = work.File("shots");
    std::filesystem::create_directory(shots);
    // Only a path: nothing creates the database here, so a test can check that it is absent until
    // a record is added.
    db = work.WorkFile("urlpath.dat");
  }
  std::string Shot(const std::string& name) const { return shots + "/" + name; }
  bool Exists(const std::string& path) const { return std::filesystem::exists(path); }
};

}  // namespace

TEST(CommentFileName, FollowsTheNamingRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"/s/pic1.gif", "/s/pic1gif.txt"},   {"/s/pic12.jpg", "/s/pic12jpg.txt"}, {"/s/photo.jpeg", "/s/photojpe.txt"},
      {"/s/a.b.png", "/s/apng.txt"},       {"/s/file.ps", "/s/fileps.txt"},     {"/s/shot", "/s/shot.txt"},
      {"/s/.hidden", "/s/.hidden.txt"},    {"/s/.h.png", "/s/.hpng.txt"},       {"/a.b/Pic1.GIF", "/a.b/Pic1GIF.txt"},
      {"pic1.gif", "pic1gif.txt"},
  };
  for (const auto& [image, note] : cases) EXPECT_EQ(GetCommentFileName(image), note) << image;
}

TEST_F(LinkDbTest, AddThenUpdateKeepsOneRecordAndRewritesTheNote) {
  const std::string pic = Shot("pic1.gif");
  // Updating before any record exists reports false and must not create the database.
  ASSERT_FALSE(UpdateLink(pic, "http://a.example/", {"x"}));
  EXPECT_FALSE(Exists(db));
  AddLink(pic, "http://a.example/", {"line one", "line two"}, false);
  // A record is three CRLF-terminated lines: picture path, URL, and the note path derived from the
  // picture.
  EXPECT_EQ(ReadBytes(db), pic + "\r\nhttp://a.example/\r\n" + Shot("pic1gif.txt") + "\r\n");
  // Each note line ends in CRLF, the last one included.
  EXPECT_EQ(ReadBytes(Shot("pic1gif.txt")), "line one\r\nline two\r\n");

  // The update replaces the URL in place; the note path and the record count stay the same.
  EXPECT_TRUE(UpdateLink(pic, "http://b.example/", {}));
  EXPECT_EQ(ReadBytes(db), pic + "\r\nhttp://b.example/\r\n" + Shot("pic1gif.txt") + "\r\n");
  EXPECT_EQ(ReadBytes(Shot("pic1gif.txt")), "");  // an empty note empties the file

  // Exact case: another spelling is another file.
  EXPECT_FALSE(UpdateLink(Shot("Pic1.gif"), "http://c.example/", {}));
  // Paths match byte for byte: neither a change of case nor a leading blank finds the record.
  EXPECT_FALSE(UpdateLink(" " + pic, "http://c.example/", {}));
}

// No note file is written when there are no note lines, when every line is empty, or when the last
// argument is true; all three records are still added.
TEST_F(LinkDbTest, AddWithoutNoteTextOrWithNoNoteWritesNoNoteFile) {
  AddLink(Shot("a.png"), "u", {}, false);
  AddLink(Shot("b.png"), "u", {"", ""}, false);
  AddLink(Shot("c.png"), "u", {"text"}, true);
  EXPECT_FALSE(Exists(Shot("apng.txt")));
  EXPECT_FALSE(Exists(Shot("bpng.txt")));
  EXPECT_FALSE(Exists(Shot("cpng.txt")));
  EXPECT_EQ(ReadLinkFile(db).size(), 3u);
}

TEST_F(LinkDbTest, TwoRecordsForOnePath) {
  const std::string pic = Shot("pic1.gif");
  AddLink(pic, "first", {}, false);
  AddLink(Shot("other.png"), "other", {}, false);
  AddLink(pic, "second", {}, false);
  // The update changes only the first record for the path: r[0] takes the new URL and the
  // duplicate at r[2] keeps "second".
  EXPECT_TRUE(UpdateLink(pic, "changed", {}));
  std::vector<TLinkRecord> r = ReadLinkFile(db);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].url, "changed");
  EXPECT_EQ(r[2].url, "second");

  int asked = 0;
  // Confirming asks once for the path and, on yes, drops only the first of the two records,
  // leaving [other.png, second] in that order.
  EXPECT_TRUE(ConfirmOverwriteLinked(pic, [&](const std::string&) { return ++asked, true; }));
  EXPECT_EQ(asked, 1);
  r = ReadLinkFile(db);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].path, Shot("other.png"));
  EXPECT_EQ(r[1].url, "second");

  AddLink(pic, "third", {}, false);
  // Unlike the update and the confirm above, removing drops every record for the path: both
  // "second" and "third" go, and only other.png is left.
  RemoveLink(pic);
  r = ReadLinkFile(db);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].path, Shot("other.png"));
  RemoveLink(Shot("other.png"));
  EXPECT_FALSE(Exists(db));  // no record left, no database
  EXPECT_FALSE(Exists(work.WorkFile("tmppath.dat")));
}

TEST_F(LinkDbTest, ConfirmOverwriteAsksInUpperCaseAndNoChangesNothing) {
  const std::string pic = Shot("pic1.gif");
  AddLink(pic, "http://a.example/", {"note"}, false);
  const std::string before = ReadBytes(db);
  std::string question;
  // The comma operator stores the question and then returns false, so the user answers no.
  EXPECT_FALSE(ConfirmOverwriteLinked(pic, [&](const std::string& q) { return question = q, false; }));
  std::string upper = pic;
  // The expected question shows the path in upper case, built byte by byte with toupper.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(question, "You are about to overwrite " + upper + " which has a URL linked to it. Do you want to overwrite it?");
  EXPECT_EQ(ReadBytes(db), before);
  EXPECT_EQ(ReadBytes(Shot("pic1gif.txt")), "note\r\n");

  // Not linked (another case): no question.
  EXPECT_TRUE(ConfirmOverwriteLinked(Shot("PIC1.gif"), [](const std::string&) -> bool { throw 1; }));

  // Yes removes the only record, so the database file goes, and the note file goes with it.
  EXPECT_TRUE(ConfirmOverwriteLinked(pic, [](const std::string&) { return true; }));
  EXPECT_FALSE(Exists(db));
  EXPECT_FALSE(Exists(Shot("pic1gif.txt")));
}

// Each case writes raw bytes and checks what is read. LF-only lines are accepted; a short last
// record gets its missing lines as empty; a record with an empty path is dropped; blanks, tabs,
// 0xFF and a CR that is not followed by LF are kept as they are.
TEST_F(LinkDbTest, DamagedDatabasesReadTolerantlyAndWriteBackEveryRecord) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<TLinkRecord> records;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"LF only", "/p/a.png\nu\n/p/apng.txt\n", {{"/p/a.png", "u", "/p/apng.txt"}}},
      {"missing tail", "/p/a.png\r\nu", {{"/p/a.png", "u", ""}}},
      {"path only", "/p/a.png", {{"/p/a.png", "", ""}}},
      {"empty path dropped", "\r\nu\r\nn\r\n/p/b.png\r\n\r\n\r\n", {{"/p/b.png", "", ""}}},
      {"blanks and odd bytes kept", " /p/a b.png \r\n\t\xff\r\n x\r\n", {{" /p/a b.png ", "\t\xff", " x"}}},
      {"lone CR inside a line kept", "/p/a\r.png\r\nu\r\nn\r\n", {{"/p/a\r.png", "u", "n"}}},
  };
  for (const Case& c : cases) {
    WriteBytes(db, c.bytes);
    std::vector<TLinkRecord> got = ReadLinkFile(db);
    // Formatting what was read and parsing the result must give the same count, so a database read
    // in any of these forms can be written back without gaining or losing records.
    EXPECT_EQ(ParseLinkRecords(FormatLinkRecords(got))->size(), got.size()) << c.name;
    ASSERT_EQ(got.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].path, c.records[i].path) << c.name;
      EXPECT_EQ(got[i].url, c.records[i].url) << c.name;
      EXPECT_EQ(got[i].notePath, c.records[i].notePath) << c.name;
    }
  }
  // Every record read is written back when another is added.
  WriteBytes(db, "/p/a.png\nu");
  AddLink(Shot("b.png"), "v", {}, false);
  // The damaged record is written back in CRLF form, with its missing note line as an empty line,
  // ahead of the new record.
  EXPECT_EQ(ReadBytes(db), "/p/a.png\r\nu\r\n\r\n" + Shot("b.png") + "\r\nv\r\n" + Shot("bpng.txt") + "\r\n");
}

TEST_F(LinkDbTest, CraftedNotePathNeverNamesTheFileWrittenOrDeleted) {
  const std::string victim = work.File("victim.txt");
  WriteBytes(victim, "keep");
  const std::string pic = Shot("pic1.gif");
  // The stored third line names a file outside shots. The note that is written and later deleted
  // is the one derived from the picture path, so the file named here keeps its bytes.
  WriteBytes(db, pic + "\r\nu\r\n" + victim + "\r\n");
  EXPECT_TRUE(UpdateLink(pic, "u2", {"new note"}));
  EXPECT_EQ(ReadBytes(victim), "keep");
  EXPECT_EQ(ReadBytes(Shot("pic1gif.txt")), "new note\r\n");
  EXPECT_TRUE(ConfirmOverwriteLinked(pic, [](const std::string&) { return true; }));
  EXPECT_EQ(ReadBytes(victim), "keep");
  EXPECT_FALSE(Exists(Shot("pic1gif.txt")));
}

TEST_F(LinkDbTest, LineBreaksNeverSplitARecord) {
  AddLink(Shot("a.png"), "http://a.example/\r\nx\ny", {}, false);
  std::vector<TLinkRecord> r = ReadLinkFile(db);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].url, "http://a.example/xy");
  // A picture path that holds a line break cannot be linked. Adding it throws, and so does writing
  // a note path with a break, and in both cases the database is left untouched.
  EXPECT_FALSE(IsLinkablePath(Shot("a\nb.png")));
  const std::string before = ReadBytes(db);
  EXPECT_THROW(AddLink(Shot("a\nb.png"), "u", {}, false), EFCreateError);
  EXPECT_THROW(WriteLinkFile(db, {{"/p/a.png", "u", "n\nx"}}), EFCreateError);
  EXPECT_EQ(ReadBytes(db), before);
}

// Overwriting a linked picture when the database cannot be rewritten (a full disk): the error goes on,
// and the record and its note both stay; the note goes only with the record.
TEST_F(LinkDbTest, OverwritingKeepsTheNoteWhenTheDatabaseCannotBeRewritten) {
  const std::string pic = Shot("pic1.png");
  // The long URLs make each record more than 200 bytes, so the database left after pic's record
  // goes is still longer than the limit below.
  AddLink(pic, "http://a.example/" + std::string(200, 'a'), {"important note"}, false);
  AddLink(Shot("pic2.png"), "http://b.example/" + std::string(200, 'b'), {}, false);
  const std::string before = ReadBytes(db);
  {
    // The limit is scoped and ends at the closing brace, so the confirm after the block runs
    // without it.
    TFileSizeLimit full(100);  // less than the database left after the record goes
    EXPECT_THROW(ConfirmOverwriteLinked(pic, [](const std::string&) { return true; }), EFCreateError);
  }
  EXPECT_EQ(ReadBytes(db), before);
  EXPECT_EQ(ReadBytes(Shot("pic1png.txt")), "important note\r\n");
  // Without the limit the same call succeeds; it removes the record and its note and leaves pic2's
  // record.
  EXPECT_TRUE(ConfirmOverwriteLinked(pic, [](const std::string&) { return true; }));
  EXPECT_FALSE(Exists(Shot("pic1png.txt")));
  EXPECT_EQ(ReadLinkFile(db).size(), 1u);
}

TEST_F(LinkDbTest, FailedWriteKeepsTheOldDatabaseByteForByte) {
  AddLink(Shot("a.png"), "u", {}, false);
  const std::string before = ReadBytes(db);
  // A file-size limit makes every longer write fail, for root as for anyone (an unwritable folder
  // stops only other users).
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // There is room for the current database plus 16 bytes, which a 200-byte URL cannot fit in,
  // whether added or updated.
  small.rlim_cur = before.size() + 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(AddLink(Shot("b.png"), std::string(200, 'v'), {}, false), EFCreateError);
  EXPECT_THROW(UpdateLink(Shot("a.png"), std::string(200, 'v'), {}), EFCreateError);
  // The old limit is restored before the checks, so the rest of the run can write again.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(ReadBytes(db), before);
  size_t files = 0;
  // The work folder should hold only the database, so a failed write must not leave a temporary
  // file behind.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work.WorkFile(""))) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left beside the database
}

// The memory a reading takes follows the records, not the lines: 60 MB of line breaks read as no record
// at once, and a database of more records than kMaxLinkRecords (30 million short lines) is refused
// whole, without growing to gigabytes on the way, and left as it is by a later write.
TEST_F(LinkDbTest, ManyShortLinesCostNoMoreMemoryThanTheFile) {
  // This is the peak resident size of the process; ru_maxrss is in kilobytes on Linux, so dividing
  // by 1024 gives MiB.
  auto peakMiB = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
  };
  // Every line is empty, so each record has an empty path and is dropped, and nothing is read.
  WriteBytes(db, std::string(60'000'000, '\n'));
  EXPECT_TRUE(ReadLinkFile(db).empty());

  std::string lines;
  lines.reserve(60'000'000);
  // Two bytes per line makes 60,000,000 bytes, as the size check below expects; at three lines per
  // record that is ten million records.
  for (int i = 0; i < 30'000'000; ++i) lines += "a\n";
  WriteBytes(db, lines);
  lines = std::string();
  try {
    ReadLinkFile(db);
    ADD_FAILURE() << "a database of ten million records was read";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 65536 records"), std::string::npos) << e.what();
  }
  // Adding to a database that cannot be read is refused as well, and the file keeps all of its
  // bytes.
  EXPECT_THROW(AddLink(Shot("b.png"), "v", {}, false), EFOpenError);
  EXPECT_EQ(std::filesystem::file_size(db), 60'000'000u);
  // ThreadSanitizer's shadow memory counts in the peak: there the bound only catches a runaway.
#if defined(__SANITIZE_THREAD__)
  constexpr long kPeakMiB = 4096;
#else
  constexpr long kPeakMiB = 512;
#endif
  EXPECT_LT(peakMiB(), kPeakMiB);

  // Exactly as many records as allowed are read.
  std::string full;
  // Each record is a path and two empty lines, and there are exactly kMaxLinkRecords of them.
  for (size_t i = 0; i < kMaxLinkRecords; ++i) full += "/p/" + std::to_string(i) + ".png\r\n\r\n\r\n";
  WriteBytes(db, full);
  EXPECT_EQ(ReadLinkFile(db).size(), kMaxLinkRecords);
  // One record more, parsed with the same limit, gives no result at all rather than a shortened
  // list.
  EXPECT_FALSE(ParseLinkRecords(full + "/p/one more.png\r\n", kMaxLinkRecords));
}
