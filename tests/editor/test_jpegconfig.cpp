#include <gtest/gtest.h>

#include <fstream>

#include "editor/jpegconfig.h"
#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpeggraphic.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {
void WriteConfig(const std::string& text) {
  std::ofstream(WorkFolderPath("jpeg.cfg"), std::ios::binary) << text;
}
std::string ReadConfigFile() {
  std::vector<uint8_t> bytes = ReadWholeFile(WorkFolderPath("jpeg.cfg"));
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

TEST(JpegConfig, ReadsTwoNumbersAndTreatsAnythingElseAsMissing) {
  TTempWorkFolder temp;
  EXPECT_FALSE(ReadJpegConfig()) << "no file";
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
    ASSERT_EQ(config.has_value(), c.present) << c.text;
    if (!c.present) continue;
    EXPECT_EQ(config->Quality, c.quality) << c.text;
    EXPECT_EQ(config->Progressive, c.progressive) << c.text;
  }
}

TEST(JpegConfig, WritersApplyTheFileOrTheDefaults) {
  TTempWorkFolder temp;
  TJpegGraphic jpeg;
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

  WriteConfig("garbage");
  ApplyJpegConfig(jpeg);
  EXPECT_EQ(jpeg.Quality, 100);
  EXPECT_FALSE(jpeg.Progressive);
}
