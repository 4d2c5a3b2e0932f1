/*
 * Tests the readers and writers of one-line choice files. The readers take the first line as text,
 * as a whole number within bounds, or as a decimal, and they also read several whole-number lines.
 * Anything that cannot be read or parsed gives std::nullopt. Writing ends every line with CR LF
 * and replaces the whole file. A value containing a line break, or a path blocked by a folder,
 * raises EFCreateError and leaves the old file untouched. Table tests rewrite a single temporary
 * file before each case.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/choicefiles.h"
#include "app_core/filefixtures.h"
#include "framework/exceptions.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

TEST(ChoiceFiles, FirstLineReadAsTextWholeNumberAndDecimal) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> line;
    std::optional<int> number;  // within 0..10
    std::optional<double> decimal;
  };
  // Examples: "  4 \t" reads as the text "  4", keeping the leading blanks but trimming the
  // trailing ones, and as the number 4. "11" is outside 0..10, so it has no whole number but still
  // the decimal 11.0. A comma works as the decimal separator, but two separators, an exponent or
  // "nan" give nothing. A leading UTF-8 byte-order mark is skipped.
  const Case cases[] = {
      {"CR LF", "3\r\nsecond\r\n", "3", 3, 3.0},
      {"LF", "7\nsecond", "7", 7, 7.0},
      {"no line end", "10", "10", 10, 10.0},
      {"empty", "", std::nullopt, std::nullopt, std::nullopt},
      {"empty first line", "\r\n5\r\n", std::nullopt, std::nullopt, std::nullopt},
      {"blanks only", " \t \r\n", std::nullopt, std::nullopt, std::nullopt},
      {"blanks around a number", "  4 \t\r\n", "  4", 4, 4.0},
      {"garbage", "abc\r\n", "abc", std::nullopt, std::nullopt},
      {"number with garbage after it", "4x\r\n", "4x", std::nullopt, std::nullopt},
      {"out of range", "11\r\n", "11", std::nullopt, 11.0},
      {"negative", "-1\r\n", "-1", std::nullopt, -1.0},
      {"beyond 32 bits", "99999999999\r\n", "99999999999", std::nullopt, 99999999999.0},
      {"decimal point", "0.75\r\n", "0.75", std::nullopt, 0.75},
      {"decimal comma", "0,5\r\n", "0,5", std::nullopt, 0.5},
      {"two separators", "1,5.2\r\n", "1,5.2", std::nullopt, std::nullopt},
      {"exponent", "1e3\r\n", "1e3", std::nullopt, std::nullopt},
      {"not a number", "nan\r\n", "nan", std::nullopt, std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF" "2\r\n", "2", 2, 2.0},
      {"UTF-8 text kept", "/home/j\xC3\xBCrgen/bin/gimp\r\n", "/home/j\xC3\xBCrgen/bin/gimp", std::nullopt,
       std::nullopt},
  };
  TTempDir dir;
  const std::string path = dir.File("zoommode.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.content);
    EXPECT_EQ(ReadFirstLine(path), c.line);
    // Both bounds are inclusive: 10 reads, while 11 and -1 do not.
    EXPECT_EQ(ReadIntLine(path, 0, 10), c.number);
    EXPECT_EQ(ReadDecimalLine(path), c.decimal);
  }
}

TEST(ChoiceFiles, NumbersIgnoreTheUsersLocale) {
  TTempDir dir;
  const std::string path = dir.File("zadizeredud.dat");
  WriteBytes(path, "1.25\r\n");
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // If this locale is not installed, setlocale fails and the check runs in the previous locale
  // instead.
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where present, a locale with a decimal comma
  EXPECT_EQ(ReadDecimalLine(path), 1.25);
  std::setlocale(LC_ALL, previous.c_str());
}

TEST(ChoiceFiles, WhatCannotBeReadGivesNothing) {
  TTempDir dir;
  EXPECT_EQ(ReadFirstLine(dir.File("missing.dat")), std::nullopt);

  std::filesystem::create_directory(dir.File("folder.dat"));
  EXPECT_EQ(ReadFirstLine(dir.File("folder.dat")), std::nullopt);

  ASSERT_EQ(mkfifo(dir.File("pipe.dat").c_str(), 0600), 0);
  // The pipe has no writer, so a read that waited on it would block forever.
  EXPECT_EQ(ReadIntLine(dir.File("pipe.dat"), 0, 10), std::nullopt) << "a pipe is never waited on";

  // A first line that runs past the size limit is not cut into a value.
  WriteBytes(dir.File("long.dat"), std::string(kMaxChoiceFileBytes + 10, '7'));
  // The line holds kMaxChoiceFileBytes + 10 sevens with no line end, which is more than the limit.
  EXPECT_EQ(ReadFirstLine(dir.File("long.dat")), std::nullopt);
  // A short first line before a long rest still reads.
  WriteBytes(dir.File("longrest.dat"), "6\r\n" + std::string(kMaxChoiceFileBytes * 2, 'x'));
  // Only the first line has to fit within the limit; the long rest after it is not read.
  EXPECT_EQ(ReadIntLine(dir.File("longrest.dat"), 0, 10), 6);
}

TEST(ChoiceFiles, SeveralWholeNumberLines) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::vector<int>> values;
  };
  // Exactly four lines are wanted. Extra lines are ignored and negatives are accepted, but a
  // missing, empty, decimal or non-numeric line among the four gives no values at all.
  const Case cases[] = {
      {"four lines", "10\r\n20\r\n-30\r\n40\r\n", std::vector<int>{10, 20, -30, 40}},
      {"more lines than wanted", "1\n2\n3\n4\n5\n", std::vector<int>{1, 2, 3, 4}},
      {"too few lines", "1\r\n2\r\n3\r\n", std::nullopt},
      {"a line that is not a number", "1\r\n2\r\nx\r\n4\r\n", std::nullopt},
      {"an empty line", "1\r\n\r\n3\r\n4\r\n", std::nullopt},
      {"a decimal", "1\r\n2.5\r\n3\r\n4\r\n", std::nullopt},
  };
  TTempDir dir;
  const std::string path = dir.File("repeat.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path, c.content);
    EXPECT_EQ(ReadIntLines(path, 4), c.values);
  }
}

TEST(ChoiceFiles, WritingEndsLinesWithCrLfAndReplacesTheFileWhole) {
  TTempDir dir;
  const std::string path = dir.File("repeat.dat");
  WriteLines(path, {"10", "20", "30", "40"});
  EXPECT_EQ(ReadBytes(path), "10\r\n20\r\n30\r\n40\r\n");
  EXPECT_EQ(ReadIntLines(path, 4), (std::vector<int>{10, 20, 30, 40}));

  WriteLine(path, "5");
  EXPECT_EQ(ReadBytes(path), "5\r\n");

  // A value with a line break would read back as another value: refused, the old file kept.
  EXPECT_THROW(WriteLine(path, "/tmp/a\nb"), EFCreateError);
  // The refused write left the earlier "5\r\n" in place.
  EXPECT_EQ(ReadBytes(path), "5\r\n");

  // A folder in the way: the error names the file, nothing is left behind.
  std::filesystem::create_directories(dir.File("editor.dat") + "/x");
  // The error message has to contain the full path of the blocked file.
  try {
    WriteLine(dir.File("editor.dat"), "/usr/bin/gimp");
    FAIL() << "wrote over a folder";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("editor.dat")), std::string::npos) << e.what();
  }
  size_t entries = 0;
  // Entries whose names start with a dot are counted as leftover temporary files from the
  // replacing write, so the expected count is zero.
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u) << "a temporary file was left behind";
}
