// The batch conversion run over a scripted target: new names, the writer chosen by extension, the
// question before any existing file (also one differing only in case) is replaced, failures reported
// with their own path while the run goes on, a run stopped between files, and what the end of a run says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "shell/core/batchconvert.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

TEST(BatchNames, DestinationReplacesTheLastExtensionOrAppendsOne) {
  const struct {
    const char* name;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"photo.jpg", ".BMP", "photo.BMP"},
      {"a.b.png", ".GIF", "a.b.GIF"},
      {"readme", ".GIF", "readme.GIF"},
      {".hidden", ".PNG", ".PNG"},
      {"trail.", ".TIF", "trail.TIF"},
      {"caf\xe9.bmp", ".JPG", "caf\xe9.JPG"},  // bytes that are no UTF-8 stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(BatchDestinationName(c.name, c.ext), c.expected) << c.name;
}

TEST(BatchNames, FolderAndNameJoinWithOneSlash) {
  EXPECT_EQ(BatchJoinPath("/data/pics", "a.png"), "/data/pics/a.png");
  EXPECT_EQ(BatchJoinPath("/data/pics/", "a.png"), "/data/pics/a.png");
  EXPECT_EQ(BatchJoinPath("/", "a.png"), "/a.png");
}

TEST(BatchNames, WriterIsChosenByExtensionWithoutCase) {
  const std::map<std::string, TBatchWriter> cases = {
      {"/x/a.GIF", TBatchWriter::Gif},        {"/x/a.gif", TBatchWriter::Gif},
      {"/x/a.JPG", TBatchWriter::Jpeg},       {"/x/a.jpeg", TBatchWriter::Invalid},
      {"/x/a.Bmp", TBatchWriter::ByExtension}, {"/x/a.pcx", TBatchWriter::ByExtension},
      {"/x/a.PNG", TBatchWriter::ByExtension}, {"/x/a.tga", TBatchWriter::ByExtension},
      {"/x/a.TIF", TBatchWriter::ByExtension}, {"/x/a.dcx", TBatchWriter::Invalid},
      {"/x.d/noext", TBatchWriter::Invalid},
  };
  for (const auto& [name, writer] : cases) EXPECT_EQ(BatchWriterFor(name), writer) << name;
  EXPECT_EQ(InvalidBatchFormatMessage("/x/a.dcx"), "/x/a.dcx is not a valid formats:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF");
}

// A target that "loads" any file whose name is in Good and writes a marker file, recording each call.
class ScriptedTarget : public TBatchTarget {
public:
  std::set<std::string> unreadable;
  std::set<std::string> unwritable;
  std::vector<bool> overwriteAnswers;
  std::vector<std::string> calls;
  std::vector<std::string> failures;
  std::vector<int> rows;
  int stopAfterSaves = -1;
  int saves = 0;

  void Load(const std::string& path) override {
    calls.push_back("load " + path);
    if (unreadable.count(path)) throw std::runtime_error("Unknown file format");
  }
  void Save(const std::string& path) override {
    calls.push_back("save " + path);
    if (unwritable.count(path)) throw std::runtime_error("Cannot create file");
    std::ofstream(path) << "new";
    ++saves;
  }
  bool ConfirmOverwrite(const std::string& existing) override {
    calls.push_back("ask " + existing);
    const bool answer = overwriteAnswers.empty() ? true : overwriteAnswers.front();
    if (!overwriteAnswers.empty()) overwriteAnswers.erase(overwriteAnswers.begin());
    return answer;
  }
  void ReportFailure(const std::string& message) override { failures.push_back(message); }
  void Progress(int row) override { rows.push_back(row); }
  bool StopRequested() const override { return stopAfterSaves >= 0 && saves >= stopAfterSaves; }
};

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BatchRun, FailuresNameTheirFileAndReasonAndTheRunGoesOn) {
  TTempDir dst;
  ScriptedTarget target;
  target.unreadable = {"/src/bad.png"};
  target.unwritable = {dst.File("locked.GIF")};
  const std::vector<TBatchSource> sources = {
      {"/src/bad.png", "bad.png", 0}, {"/src/locked.png", "locked.png", 2}, {"/src/good.png", "good.png", 5}};

  const auto results = RunBatchConversion(sources, dst.path, ".GIF", target);

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].outcome, TBatchOutcome::Failed);
  EXPECT_EQ(results[0].destination, "");
  EXPECT_EQ(results[1].outcome, TBatchOutcome::Failed);
  EXPECT_EQ(results[1].destination, dst.File("locked.GIF"));
  EXPECT_EQ(results[2].outcome, TBatchOutcome::Written);
  EXPECT_EQ(results[2].destination, dst.File("good.GIF"));
  EXPECT_EQ(target.failures, (std::vector<std::string>{"/src/bad.png\nUnknown file format",
                                                       "/src/locked.png\nCannot create file"}));
  EXPECT_EQ(target.rows, (std::vector<int>{0, 2, 5}));
}

TEST(BatchRun, ExistingFilesAreAskedAboutAndNoLeavesThemUntouched) {
  TTempDir dst;
  std::ofstream(dst.File("one.BMP")) << "old one";
  std::ofstream(dst.File("two.BMP")) << "old two";
  ScriptedTarget target;
  target.overwriteAnswers = {false, true};
  const std::vector<TBatchSource> sources = {{"/s/one.bmp", "one.bmp", 0}, {"/s/two.bmp", "two.bmp", 1}};

  const auto results = RunBatchConversion(sources, dst.path, ".BMP", target);

  EXPECT_EQ(results[0].outcome, TBatchOutcome::Skipped);
  EXPECT_EQ(results[1].outcome, TBatchOutcome::Written);
  EXPECT_EQ(Read(dst.File("one.BMP")), "old one");
  EXPECT_EQ(Read(dst.File("two.BMP")), "new");
  EXPECT_EQ(target.calls, (std::vector<std::string>{"load /s/one.bmp", "ask " + dst.File("one.BMP"), "load /s/two.bmp",
                                                    "ask " + dst.File("two.BMP"), "save " + dst.File("two.BMP")}));
}

// On a case-sensitive file system photo.BMP beside photo.bmp would be a second file: the run asks about
// the one there and replaces it under its own spelling.
TEST(BatchRun, AFileDifferingOnlyInCaseIsAskedAboutAndReplacedUnderItsSpelling) {
  const struct {
    std::vector<std::string> present;
    bool answer;
    std::string asked;    // "" when no question
    std::string written;  // "" when nothing is written
  } cases[] = {
      {{"photo.bmp"}, true, "photo.bmp", "photo.bmp"},
      {{"photo.bmp"}, false, "photo.bmp", ""},
      {{"photo.Bmp", "photo.bmp"}, true, "photo.Bmp", "photo.Bmp"},  // the first in byte order
      {{"photo.bmp", "photo.BMP"}, true, "photo.BMP", "photo.BMP"},  // the exact name wins
      {{"other.bmp"}, true, "", "photo.BMP"},
  };
  for (const auto& c : cases) {
    TTempDir dst;
    for (const auto& name : c.present) std::ofstream(dst.File(name)) << "old";
    ScriptedTarget target;
    target.overwriteAnswers = {c.answer};
    RunBatchConversion({{"/s/photo.jpg", "photo.jpg", 0}}, dst.path, ".BMP", target);

    std::vector<std::string> expected = {"load /s/photo.jpg"};
    if (!c.asked.empty()) expected.push_back("ask " + dst.File(c.asked));
    if (!c.written.empty()) expected.push_back("save " + dst.File(c.written));
    EXPECT_EQ(target.calls, expected) << c.present.front();
    // Nothing is ever written beside a file of the same name in another case.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dst.path)) ++entries;
    EXPECT_EQ(entries, c.present.size() + (c.asked.empty() ? 1 : 0)) << c.present.front();
  }
}

TEST(BatchRun, AStopRequestEndsTheRunBetweenFiles) {
  TTempDir dst;
  ScriptedTarget target;
  target.stopAfterSaves = 1;
  const std::vector<TBatchSource> sources = {{"/s/a.png", "a.png", 0}, {"/s/b.png", "b.png", 1}, {"/s/c.png", "c.png", 2}};

  const auto results = RunBatchConversion(sources, dst.path, ".TGA", target);

  EXPECT_EQ(results[0].outcome, TBatchOutcome::Written);
  EXPECT_EQ(results[1].outcome, TBatchOutcome::NotRun);
  EXPECT_EQ(results[2].outcome, TBatchOutcome::NotRun);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"load /s/a.png", "save " + dst.File("a.TGA")}));
  EXPECT_FALSE(fs::exists(dst.File("b.TGA")));
}

// A run says "Done" only when nothing failed; otherwise how many of how many files were converted, and a
// stopped run how far it got.
TEST(BatchRun, TheSummarySaysHowManyFilesWereConverted) {
  using O = TBatchOutcome;
  const struct {
    std::vector<O> outcomes;
    const char* summary;
  } cases[] = {
      {{O::Written, O::Written}, "Done"},
      {{O::Written, O::Skipped}, "Done"},
      {{O::Failed}, "0 of 1 file converted; 1 failed."},
      {{O::Failed, O::Failed, O::Failed}, "0 of 3 files converted; 3 failed."},
      {{O::Written, O::Failed, O::Skipped}, "1 of 3 files converted; 1 failed."},
      {{O::Written, O::NotRun, O::NotRun}, "Stopped after 1 of 3 files; 1 converted."},
      {{O::Failed, O::Skipped, O::NotRun}, "Stopped after 2 of 3 files; 0 converted."},
  };
  for (const auto& c : cases) {
    std::vector<TBatchResult> results;
    for (O outcome : c.outcomes) results.push_back({"/s/a.png", "/d/a.BMP", outcome, ""});
    EXPECT_EQ(BatchSummary(results), c.summary);
  }
}

}  // namespace
