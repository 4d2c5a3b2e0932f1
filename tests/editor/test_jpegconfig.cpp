/*
 * Tests the jpeg.cfg settings file in the work folder. ReadJpegConfig parses it into an optional
 * quality and progressive pair, and WriteJpegConfig writes one back as two CR LF lines.
 * ApplyJpegConfig copies the file's values, or the defaults of quality 100 and baseline, onto a
 * TJpegGraphic, and clears OptimizeCoding. Each test creates a TTempWorkFolder before any
 * WorkFolderPath call. The last test checks that special or oversized files read as missing and
 * are never replaced.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "editor/jpegconfig.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpeggraphic.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {
// Binary mode keeps the given line ends byte for byte. The temporary stream closes at the end of
// the statement, so the file is complete before the next read.
void WriteConfig(const std::string& text) {
  std::ofstream(WorkFolderPath("jpeg.cfg"), std::ios::binary) << text;
}
// Returns the raw bytes, so the exact on-disk format, CR LF included, can be compared.
std::string ReadConfigFile() {
  std::vector<uint8_t> bytes = ReadWholeFile(WorkFolderPath("jpeg.cfg"));
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

TEST(JpegConfig, ReadsTwoNumbersAndTreatsAnythingElseAsMissing) {
  TTempWorkFolder temp;
  EXPECT_FALSE(ReadJpegConfig()) << "no file";
  // Quality and Progressive are checked only when present is true; the table shows 150 clamping to
  // 100, -20 clamping to 0, any value but 1 meaning baseline, and a letter O, a missing line or a
  // number too large for an int each making the whole file missing.
  struct Case {
    const char* text;
    bool present;
    int quality;
    bool progressive;
  } cases[] = {
      {"70\r\n1\r\n", true, 70, true},
      {"90\n0\n", true, 90, false},        // LF line ends
      {" 40 \r\n 1 ", true, 40, true},     // spaces and no final line end
      {"80\r\n2\r\n", true, 80, false},    // only 1 means progressive
      {"150\r\n0\r\n", true, 100, false},  // clamped
      {"-20\r\n1\r\n", true, 0, true},
      {"", false, 0, false},
      {"70\r\n", false, 0, false},  // truncated
      {"seventy\r\n1\r\n", false, 0, false},
      {"70\r\nyes\r\n", false, 0, false},
      {"7O\r\n1\r\n", false, 0, false},
      {"99999999999999999999\r\n1\r\n", false, 0, false},
  };
  for (const Case& c : cases) {
    WriteConfig(c.text);
    const std::optional<TJpegConfig> config = ReadJpegConfig();
    // ASSERT stops the case before config is dereferenced when no value came back.
    ASSERT_EQ(config.has_value(), c.present) << c.text;
    if (!c.present) continue;
    EXPECT_EQ(config->Quality, c.quality) << c.text;
    EXPECT_EQ(config->Progressive, c.progressive) << c.text;
  }
}

TEST(JpegConfig, WritersApplyTheFileOrTheDefaults) {
  TTempWorkFolder temp;
  TJpegGraphic jpeg;
  // Set beforehand so the check below shows Apply clears it even when no file exists.
  jpeg.OptimizeCoding = true;
  ApplyJpegConfig(jpeg);  // no file: quality 100, baseline
  EXPECT_EQ(jpeg.Quality, 100);
  EXPECT_FALSE(jpeg.Progressive);
  EXPECT_FALSE(jpeg.OptimizeCoding);

  WriteJpegConfig(TJpegConfig{30, true});
  EXPECT_EQ(ReadConfigFile(), "30\r\n1\r\n");
  jpeg.OptimizeCoding = true;
  ApplyJpegConfig(jpeg);
  EXPECT_EQ(jpeg.Quality, 30);
  EXPECT_TRUE(jpeg.Progressive);
  EXPECT_FALSE(jpeg.OptimizeCoding);

  // The unreadable file must reset the 30 and progressive left by the previous Apply, so no
  // earlier value is kept.
  WriteConfig("garbage");
  ApplyJpegConfig(jpeg);
  EXPECT_EQ(jpeg.Quality, 100);
  EXPECT_FALSE(jpeg.Progressive);
}

// A "jpeg.cfg" that is no regular file is read as missing at once (a pipe with no writer would stall
// the batch window, a link to a device would be read without end) and is never written over; a file
// larger than any the dialog writes reads as missing too.
TEST(JpegConfig, SpecialFilesReadAsMissingAndAreLeftAlone) {
  namespace fs = std::filesystem;
  TTempWorkFolder temp;
  const std::string path = WorkFolderPath("jpeg.cfg");
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", path); }},
      {"a folder", [&] { fs::create_directory(path); }},
      {"a link to nowhere", [&] { fs::create_symlink(temp.path + "/gone.cfg", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path);
    c.make();
    // symlink_status does not follow links, so this records the pipe, link or folder itself for
    // the comparison after the write attempt.
    const fs::file_type before = fs::symlink_status(path).type();
    EXPECT_FALSE(ReadJpegConfig());
    TJpegGraphic jpeg;
    ApplyJpegConfig(jpeg);
    EXPECT_EQ(jpeg.Quality, 100);
    EXPECT_THROW(WriteJpegConfig(TJpegConfig{30, true}), EFCreateError);
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    // For the dangling link, the failed write must not have created the file it points to.
    EXPECT_FALSE(fs::exists(temp.path + "/gone.cfg"));
  }
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  fs::remove_all(path);
  // "70\r\n1\r\n" is 7 bytes, so this file is exactly kMaxJpegConfigBytes long and is accepted;
  // the next one is one byte longer and reads as missing.
  WriteConfig("70\r\n1\r\n" + std::string(kMaxJpegConfigBytes - 7, ' '));
  EXPECT_TRUE(ReadJpegConfig());
  WriteConfig("70\r\n1\r\n" + std::string(kMaxJpegConfigBytes - 6, ' '));
  EXPECT_FALSE(ReadJpegConfig());
}
