/*
 * Tests small operating-system and imaging helpers: busy-cursor nesting, private temporary files,
 * date patterns, rounding and clamping, flag checks and red-blue byte swapping. Temporary-file
 * tests run inside a TTempDirEnv, which points QUOREL_TEMP_DIR at a fresh folder and restores it
 * on destruction. The busy-cursor test installs a handler that records each change and removes it
 * at the end, so later tests see no handler.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework/dialogs.h"
#include "imaging/dibgraphic.h"
#include "imaging/osmisc.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Points the user's temporary folder at a private folder for the test's lifetime.
class TTempDirEnv {
public:
  TTempDirEnv() {
    if (const char* old = std::getenv("QUOREL_TEMP_DIR")) old_ = old;
    // The dir member is built before this body runs, so its path already exists; the final 1
    // overwrites any value already set.
    setenv("QUOREL_TEMP_DIR", dir.path.c_str(), 1);
  }
  ~TTempDirEnv() {
    // An old value that was empty is not told apart from an unset one, so the variable is removed
    // in both cases.
    if (old_.empty()) unsetenv("QUOREL_TEMP_DIR");
    else setenv("QUOREL_TEMP_DIR", old_.c_str(), 1);
  }
  TTempDir dir;

private:
  std::string old_;
};

mode_t ModeOf(const std::string& path) {
  // lstat reads a symbolic link itself, not its target; the mask keeps only permission and special
  // bits.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

TEST(OsMisc, BusyCursorNests) {
  std::vector<bool> shown;
  // The handler is called only when the busy count goes from zero to one (true) or back to zero
  // (false).
  SetBusyCursorHandler([&](bool busy) { shown.push_back(busy); });
  BeginBusy();
  BeginBusy();
  EndBusy();
  EXPECT_EQ(shown, std::vector<bool>{true});  // still busy
  EndBusy();
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EndBusy();  // unbalanced: ignored, the count does not go below zero
  { TBusyScope busy; }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
  SetBusyCursorHandler(nullptr);
}

TEST(OsMisc, TempFilesAreNewPrivateFiles) {
  TTempDirEnv env;
  const std::string folder = env.dir.path;
  // Numbering is counted per prefix and extension, so "cap" with no extension starts again at
  // cap0.
  EXPECT_EQ(CreateTempFile("cap", "bmp"), folder + "/cap0.bmp");
  EXPECT_EQ(CreateTempFile("cap", ".bmp"), folder + "/cap1.bmp");  // same naming with or without the dot
  EXPECT_EQ(CreateTempFile("cap", ""), folder + "/cap0");
  // 0600 means only the owner can read and write.
  EXPECT_EQ(ModeOf(folder + "/cap0.bmp"), 0600u);

  // A name already taken, even by a dangling link, is never reused or followed.
  ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), (folder + "/cap2.bmp").c_str()), 0);
  // cap2.bmp is taken by the dangling link, so numbering moves on to cap3.bmp.
  EXPECT_EQ(CreateTempFile("cap", "bmp"), folder + "/cap3.bmp");
  EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere"));
}

TEST(OsMisc, UnusableTempFolderIsReported) {
  TTempDirEnv env;
  TMemoryStream("x", 1).SaveToFile(env.dir.File("file"));
  // Pointing the variable at a regular file makes the folder unusable; the env destructor still
  // restores the old value.
  setenv("QUOREL_TEMP_DIR", env.dir.File("file").c_str(), 1);
  try {
    CreateTempFile("cap", "bmp");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "OsMisc.CreateTempFile.GetTempPath failed");
  }
}

TEST(OsMisc, FormatsDatesAndTimesWithPatterns) {
  // Fields run year, month, day, hour, minute, second, millisecond: "s.zzz z" on midnight gives
  // "7.005 5".
  const TDateTime t{2024, 3, 5, 13, 8, 9, 42};
  const TDateTime midnight{1999, 12, 31, 0, 0, 7, 5};
  struct Case {
    const char* pattern;
    TDateTime at;
    const char* text;
  } cases[] = {
      {"yyyy:mm:dd", t, "2024:03:05"},
      {"hh:nn:ss", t, "13:08:09"},
      {"d/m/yy", t, "5/3/24"},
      {"hh:mm", t, "13:08"},  // m right after an hour means minutes
      {"h:nn am/pm", t, "1:08 pm"},
      {"h:nn AM/PM", midnight, "12:00 AM"},
      {"h a/p", t, "1 p"},
      {"dddd, mmmm d", t, "Tuesday, March 5"},
      {"ddd mmm", midnight, "Fri Dec"},
      {"'yyyy' \"at\" yyyy", t, "yyyy at 2024"},
      {"s.zzz z", midnight, "7.005 5"},
      {"", t, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateWith(c.pattern, c.at), c.text) << c.pattern;
  EXPECT_EQ(FormatTimeWith("hh:nn:ss", t), "13:08:09");
  const TDateTime now = Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

TEST(OsMisc, RoundingRoutines) {
  struct Case {
    double value;
    int ceil, floor;
  } cases[] = {{2.0, 2, 2}, {2.1, 3, 2}, {-2.1, -2, -3}, {-0.5, 0, -1}, {1e300, INT_MAX, INT_MAX}, {-1e300, INT_MIN, INT_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(CeilInt(c.value), c.ceil) << c.value;
    EXPECT_EQ(FloorInt(c.value), c.floor) << c.value;
  }
  EXPECT_DOUBLE_EQ(RoundToDigits(1.23456, 2), 1.23);
  EXPECT_DOUBLE_EQ(RoundToDigits(1.23556, 2), 1.24);
  EXPECT_DOUBLE_EQ(RoundToDigits(2.5, 0), 2.0);  // an exact half goes to the even neighbour
  // Half to even: -3.5 lies between -4 and -3, and -4 is even.
  EXPECT_DOUBLE_EQ(RoundToDigits(-3.5, 0), -4.0);
  EXPECT_DOUBLE_EQ(RoundToDigits(1e300, 3), 1e300);
}

TEST(OsMisc, RangeAndFlagHelpers) {
  EXPECT_EQ(EnsureRange(-5, 0, 100), 0);
  EXPECT_EQ(EnsureRange(150, 0, 100), 100);
  EXPECT_EQ(EnsureRange(42, 0, 100), 42);
  EXPECT_EQ(MinInt(3, -3), -3);
  EXPECT_EQ(MinFloat(0.5, 0.25), 0.25);
  EXPECT_TRUE(HasAllFlags(0b1011, 0b0011));
  EXPECT_FALSE(HasAllFlags(0b1011, 0b0110));
  // An empty mask is contained in any value, zero included.
  EXPECT_TRUE(HasAllFlags(0, 0));
}

TEST(OsMisc, SwapRedBlueExchangesWholeGroupsOnly) {
  uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7};
  SwapRedBlue(bytes, sizeof bytes);
  // Seven bytes hold two whole groups; the seventh is untouched.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 7}));
}

TEST(OsMisc, LzwIsRefusedWithTheLibraryError) {
  try {
    RaiseLzwNotSupported();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "LZW compression not supported");
  }
}

TEST(SwapRedBlue, EveryLengthInPlaceAndCopied) {
  // Lengths around the wide steps of five and of 21 groups, buffers exactly as long as their groups, so
  // a step that reached past the end would show under the address sanitizer.
  for (size_t pixels = 0; pixels < 100; ++pixels) {
    std::vector<uint8_t> source(3 * pixels), expected(3 * pixels);
    // Multiplying by 37 makes neighbouring bytes differ, so a swapped or skipped byte shows.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
    for (size_t i = 0; i < pixels; ++i) {
      expected[3 * i] = source[3 * i + 2];
      expected[3 * i + 1] = source[3 * i + 1];
      expected[3 * i + 2] = source[3 * i];
    }
    std::vector<uint8_t> copied(3 * pixels);
    // The copying form takes a pixel count, while SwapRedBlue takes a byte count.
    CopySwapRedBlue(source.data(), copied.data(), pixels);
    EXPECT_EQ(copied, expected) << pixels;
    std::vector<uint8_t> inPlace = source;
    SwapRedBlue(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, expected) << pixels;
    // A trailing byte that is not a whole group is left alone.
    inPlace = source;
    inPlace.push_back(99);
    SwapRedBlue(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace.back(), 99);
  }
}
