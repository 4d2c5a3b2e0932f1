// The link viewer's records without widgets: grid rows, the activation's file checks (which records go,
// which notes go, the database written once and only when something went, damaged databases left as
// they are), the selection across the checks, the thumbnail cache's stamps and the note reader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/core/linkgrid.h"
#include "app/core/linkviewer.h"
#include "app_core/filefixtures.h"
#include "framework/workfolder.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;
namespace fs = std::filesystem;

namespace {

// Same layout as the link database tests: pictures in shots, and db is where the model finds the
// database by itself.
struct LinkViewerModel : ::testing::Test {
  TTempWorkFolder work;
  std::string shots, db;
  void SetUp() override {
    WorkFolder();
    shots = work.File("shots");
    fs::create_directory(shots);
    db = work.WorkFile("urlpath.dat");
  }
  std::string Shot(const std::string& name) const { return shots + "/" + name; }
  // A picture file (any bytes do: the model never decodes) with an optional note beside it.
  std::string Picture(const std::string& name, bool note = false) {
    WriteBytes(Shot(name), "picture " + name);
    // The note goes where GetCommentFileName puts it, so it is the record's own derived note.
    if (note) WriteBytes(GetCommentFileName(Shot(name)), "note of " + name + "\r\n");
    return Shot(name);
  }
  void Database(const std::vector<std::string>& paths) {
    std::string text;
    // Each record gets a URL built from its path and the note path derived from it, in the CRLF
    // form.
    for (const std::string& p : paths) text += p + "\r\nhttp://example.com/" + p + "\r\n" + GetCommentFileName(p) + "\r\n";
    WriteBytes(db, text);
  }
  // Every file under the temporary folder with its bytes, the database left out.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // Everything under the temporary folder is walked, so a file changed or deleted anywhere, not
    // only in shots, shows up when two maps are compared.
    for (const auto& e : fs::recursive_directory_iterator(work.path))
      if (e.is_regular_file() && e.path() != db) files[e.path()] = ReadBytes(e.path());
    return files;
  }
  std::vector<std::string> Paths(const TLinkViewerModel& m) const {
    std::vector<std::string> paths;
    for (const TLinkRecord& r : m.Records()) paths.push_back(r.path);
    return paths;
  }
};

}  // namespace

TEST(LinkGrid, RecordsFillTwoColumnsRowByRow) {
  // Two records per row, rounded up: 5 records take 3 rows and 501 take 251.
  const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {501, 251}};
  for (const auto& [count, expected] : rows) EXPECT_EQ(LinkGridRows(count), expected) << count;
  // The index is the column plus twice the row, so column 1 of row 2 is 5.
  EXPECT_EQ(GetGridIndex(0, 0), 0);
  EXPECT_EQ(GetGridIndex(1, 0), 1);
  EXPECT_EQ(GetGridIndex(0, 2), 4);
  EXPECT_EQ(GetGridIndex(1, 2), 5);
}

TEST_F(LinkViewerModel, OpeningSizesTheGridAndAMissingDatabaseIsNoViewer) {
  TLinkViewerModel none;
  // With no database file, Open fails.
  EXPECT_FALSE(none.Open());
  // Each count writes a new database over the last one and opens a new model on it.
  for (const auto& [count, rows] : std::vector<std::pair<int, int>>{{3, 2}, {4, 2}, {5, 3}}) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(Picture("p" + std::to_string(i) + ".png"));
    Database(paths);
    TLinkViewerModel m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.RowCount(), rows) << count;
    // With every picture present, a refresh keeps the row count.
    m.Refresh();
    EXPECT_EQ(m.RowCount(), rows) << count;
  }
}

TEST_F(LinkViewerModel, TheWarningIsForMoreThanFiveHundredRecords) {
  for (const auto& [count, warn] : std::vector<std::pair<int, bool>>{{500, false}, {501, true}}) {
    // The same path is repeated, so only the record count matters: 500 records give no warning and
    // 501 give one.
    std::vector<std::string> paths(static_cast<size_t>(count), Picture("same.png"));
    Database(paths);
    TLinkViewerModel m;
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(m.TooMany(), warn) << count;
  }
}

TEST_F(LinkViewerModel, AGonePictureLosesItsRecordAndItsOwnNoteOnly) {
  const std::string kept = Picture("kept.png", true);
  const std::string gone = Picture("gone.png", true);
  const std::string goneNoNote = Picture("bare.jpg");
  const std::string unmounted = work.File("nowhere") + "/pic.png";  // its folder does not exist
  // A crafted third line naming another file: never the note that goes.
  WriteBytes(work.File("precious.txt"), "keep me");
  Database({kept, gone, goneNoNote, unmounted});
  {
    std::string text = ReadBytes(db);
    const std::string goneNote = GetCommentFileName(gone);
    // The gone picture's third line is replaced by precious.txt, so its record names a file other
    // than its own note.
    text.replace(text.find(goneNote), goneNote.size(), work.File("precious.txt"));
    WriteBytes(db, text);
  }
  TLinkViewerModel m;
  ASSERT_TRUE(m.Open());
  // The pictures are removed after opening, so only the refresh sees that they are gone.
  fs::remove(gone);
  fs::remove(goneNoNote);
  auto before = Files();

  const TLinkViewerModel::TRefresh refresh = m.Refresh();
  EXPECT_TRUE(refresh.error.empty());
  // The record whose folder does not exist is kept, while the two removed files, whose folder
  // exists, lose theirs.
  EXPECT_EQ(Paths(m), (std::vector<std::string>{kept, unmounted}));
  // Two records left fill one row.
  EXPECT_EQ(m.RowCount(), 1);
  // There is one stamp per remaining record, in record order.
  ASSERT_EQ(refresh.stamps.size(), 2u);
  EXPECT_TRUE(refresh.stamps[0].has_value());
  EXPECT_FALSE(refresh.stamps[1].has_value());  // nothing to show, but kept
  // A second model reads the same list, so the refresh rewrote the database.
  TLinkViewerModel reread;
  ASSERT_TRUE(reread.Open());
  EXPECT_EQ(Paths(reread), Paths(m));
  // The removed picture's derived note goes even though its third line named precious.txt;
  // bare.jpg had no note to lose.
  before.erase(GetCommentFileName(gone));
  EXPECT_EQ(Files(), before);  // only the gone picture's own note went
}

TEST_F(LinkViewerModel, AnUnchangedOrDamagedDatabaseIsNeverRewritten) {
  const std::string a = Picture("a.png", true), b = Picture("b.gif");
  WriteBytes(work.File("elsewhere.txt"), "not a note");
  // The reader accepts each of these layouts, but none of them is in the form it writes.
  const std::string damaged[] = {
      a + "\nhttp://lf.only/\n" + GetCommentFileName(a) + "\n" + b + "\nhttp://b/\n",          // LF only, odd count
      "\r\n\r\n\r\n" + a + "\r\nu\r\n" + work.File("elsewhere.txt") + "\r\n" + b + "\r\n",   // empty record, crafted line 3
      a + "\r\n\r\n\r\n" + b + "\r\nhttp://b/\r\n" + GetCommentFileName(b) + "\r\nextra\r\n",  // a stray line
  };
  for (const std::string& bytes : damaged) {
    WriteBytes(db, bytes);
    const auto files = Files();
    TLinkViewerModel m;
    ASSERT_TRUE(m.Open());
    // Every layout starts with a as its first record once the empty record is dropped.
    EXPECT_EQ(Paths(m).front(), a);
    // With every picture present the refreshes drop nothing, so neither the database bytes nor any
    // other file may change.
    m.Refresh();
    m.Refresh();
    EXPECT_EQ(ReadBytes(db), bytes);
    EXPECT_EQ(Files(), files);
  }
}

TEST_F(LinkViewerModel, AFailedWriteDropsNothing) {
  const std::string a = Picture("a.png", true), b = Picture("b.png", true);
  Database({a, b});
  const std::string bytes = ReadBytes(db);
  TLinkViewerModel m;
  ASSERT_TRUE(m.Open());
  // Removing a makes the refresh want to drop its record and its note.
  fs::remove(a);
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit none = old;
  none.rlim_cur = 1;  // every write fails, for root as for anyone
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  const TLinkViewerModel::TRefresh refresh = m.Refresh();
  setrlimit(RLIMIT_FSIZE, &old);
  // The failed write comes back in refresh.error, not as an exception.
  EXPECT_FALSE(refresh.error.empty());
  EXPECT_EQ(refresh.stamps.size(), 2u);
  // Both records stay in the model and a's note stays on disk, because nothing goes until the
  // database has been written.
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(ReadBytes(db), bytes);
  EXPECT_TRUE(fs::exists(GetCommentFileName(a)));
  // The next activation, with room again, does it.
  EXPECT_TRUE(m.Refresh().error.empty());
  EXPECT_EQ(Paths(m), std::vector<std::string>{b});
  EXPECT_FALSE(fs::exists(GetCommentFileName(a)));
}

TEST_F(LinkViewerModel, TheSelectionStaysOnItsRecordAcrossTheChecks) {
  const std::string a = Picture("a.png"), b = Picture("b.png"), c = Picture("c.png");
  Database({a, b, c});
  TLinkViewerModel m;
  ASSERT_TRUE(m.Open());
  // SelectCell returns the record index under the cell: cell (0,1) is index 2.
  EXPECT_EQ(m.SelectCell(0, 1), 2);
  // An empty cell returns -1 and also clears the selection.
  EXPECT_EQ(m.SelectCell(1, 1), -1);  // the empty cell after the last record
  EXPECT_FALSE(m.HasSelection());
  m.SelectCell(0, 1);
  fs::remove(a);
  // Removing a shifts c from index 2 to 1, and the selection moves with it.
  m.Refresh();
  EXPECT_EQ(m.SelIndex(), 1);
  EXPECT_EQ(m.Records()[1].path, c);
  fs::remove(c);
  // When the selected record itself goes, the selection is cleared.
  m.Refresh();
  EXPECT_EQ(m.SelIndex(), -1);
  EXPECT_FALSE(m.HasSelection());
}

TEST_F(LinkViewerModel, RemovingARecordKeepsTheRowsAndRewritesTheDatabase) {
  const std::string a = Picture("a.png"), b = Picture("b.png"), c = Picture("c.png");
  Database({a, b, c});
  TLinkViewerModel m;
  ASSERT_TRUE(m.Open());
  // Cell (1,0) is b, at index 1.
  m.SelectCell(1, 0);
  m.RemoveRecord(m.SelIndex());
  EXPECT_EQ(Paths(m), (std::vector<std::string>{a, c}));
  EXPECT_EQ(m.RowCount(), 2);  // the freed last cell stays
  EXPECT_FALSE(m.HasSelection());
  TLinkViewerModel reread;
  ASSERT_TRUE(reread.Open());
  EXPECT_EQ(Paths(reread), Paths(m));
  // Removing every record deletes the database rather than leaving an empty file.
  m.RemoveRecord(0);
  m.RemoveRecord(0);
  EXPECT_FALSE(fs::exists(db));  // no record, no database
}

TEST_F(LinkViewerModel, TheCacheAnswersOnlyForTheSameFileContents) {
  const std::string a = Picture("a.png");
  // A stamp exists only for an existing regular file; a missing path or a folder gives none.
  const std::optional<TFileStamp> first = ReadFileStamp(a);
  ASSERT_TRUE(first);
  EXPECT_FALSE(ReadFileStamp(Shot("missing.png")));
  EXPECT_FALSE(ReadFileStamp(shots));  // a folder is no picture
  TStampCache<int> cache;
  EXPECT_EQ(cache.Find(*first), nullptr);
  cache.Store(*first, 7);
  ASSERT_NE(cache.Find(*first), nullptr);
  EXPECT_EQ(*cache.Find(*ReadFileStamp(a)), 7);

  // A different size gives a new stamp, so the old entry no longer matches.
  WriteBytes(a, "another picture of other size");
  EXPECT_EQ(cache.Find(*ReadFileStamp(a)), nullptr);
  cache.Store(*ReadFileStamp(a), 8);
  // Same size, new time.
  WriteBytes(a, "another picture of same size!");
  // Same length, but the modification time is set to another value; time is part of the stamp, so
  // the lookup misses again.
  utimbuf times{1000000, 1000000};
  ASSERT_EQ(::utime(a.c_str(), &times), 0);
  EXPECT_EQ(cache.Find(*ReadFileStamp(a)), nullptr);
  // Two stamps of a were stored, and after forgetting a by path the cache holds nothing.
  cache.Forget(a);
  EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(LinkViewerModel, OnlyPlainTextNotesReachTheEditor) {
  struct Case {
    const char* name;
    std::string bytes;
    TNoteStatus status;
    std::vector<std::string> lines;
  };
  // Only UTF-8 without NUL, lone CR or the paragraph separator counts as text. Lines split on CRLF
  // or LF, and a final break adds no empty line. An empty file has its own status, and one byte
  // over kMaxNoteBytes is refused.
  const Case cases[] = {
      {"crlf", "one\r\ntwo\r\n", TNoteStatus::Text, {"one", "two"}},
      {"lf", "one\n\ntwo", TNoteStatus::Text, {"one", "", "two"}},
      {"utf8", "caf\xc3\xa9\ttab\r\n", TNoteStatus::Text, {"caf\xc3\xa9\ttab"}},
      {"empty", "", TNoteStatus::Empty, {}},
      {"latin1", "caf\xe9\r\n", TNoteStatus::NotText, {}},
      {"nul", std::string("a\0b", 3), TNoteStatus::NotText, {}},
      {"lonecr", "one\rtwo\r\n", TNoteStatus::NotText, {}},
      {"paragraph", "one\xe2\x80\xa9two\r\n", TNoteStatus::NotText, {}},
      {"big", std::string(kMaxNoteBytes + 1, 'x'), TNoteStatus::TooLarge, {}},
      {"justfits", std::string(kMaxNoteBytes, 'x'), TNoteStatus::Text, {std::string(kMaxNoteBytes, 'x')}},
  };
  for (const Case& c : cases) {
    const std::string path = Shot(std::string(c.name) + ".txt");
    WriteBytes(path, c.bytes);
    const TNoteText note = ReadNoteText(path);
    EXPECT_EQ(note.status, c.status) << c.name;
    EXPECT_EQ(note.lines, c.lines) << c.name;
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;  // reading never changes the note
  }
  EXPECT_EQ(ReadNoteText(Shot("none.txt")).status, TNoteStatus::Missing);
  fs::create_directory(Shot("folder.txt"));
  // A folder with a note's name exists but cannot be read as a note.
  EXPECT_EQ(ReadNoteText(Shot("folder.txt")).status, TNoteStatus::Unreadable);
  // The refusal text names the note's path.
  EXPECT_NE(NoteRefusedText("/s/n.txt", TNoteStatus::TooLarge).find("/s/n.txt"), std::string::npos);
}
