// Wildcard masks: the matcher's table of cases, over UTF-8 names that may hold "*" and "?".
#include <gtest/gtest.h>

#include "shell/core/filematch.h"

using namespace quorel;

// '*' does not reach across a dot, so "*.bmp" fails on "a.b.bmp" and a lone "*" fails on a name
// that has a dot. "*.*" also takes a name without a dot, and a trailing dot in the name is
// ignored. ASCII letters match without regard to case. An invalid byte counts as one character.
TEST(MatchesMask, TableOfMasksAndNames) {
  struct Case { const char* mask; const char* name; bool match; };
  const Case cases[] = {
      {"*.bmp", "PIC1.BMP", true},   {"*.bmp", "a.bmp", true},     {"*.bmp", "a.b.bmp", false},
      {"*.bmp", "a.bmpx", false},    {"*.bmp", "bmp", false},      {"pic?.*", "pic1.bmp", true},
      {"pic?.*", "pic1", true},      {"pic?.*", "pic12.bmp", false}, {"pic?.*", "pic.bmp", false},
      {"*", "readme", true},         {"*", "a.txt", false},        {"*.*", "a.txt", true},
      {"*.*", "noext", true},        {"*.*", "a.b.c", false},      {"a*c", "abc", true},
      {"a*c", "ac", true},           {"a*c", "abcbc", false},      {"abc", "abc.", true},
      {"abc", "ABC", true},          {"abc", "abcd", false},       {"", "", true},
      {"", "a", false},              {"?", "", false},             {"?", ".", false},
      // "*" and "?" in names are ordinary characters
      {"*.txt", "what?.txt", true},  {"a?b", "a*b", true},         {"*", "*", true},
      // one character per code point, ASCII-only case folding
      {"?.txt", "\xc3\xa9.txt", true},       {"caf\xc3\xa9", "CAF\xc3\xa9", true},
      {"caf\xc3\xa9", "caf\xc3\x89", false}, {"?.txt", "\xff.txt", true},
      {"??.txt", "\xff.txt", false},         {"\xff", "\xff", true},
      {"*.jpg", "\xe2\x82.jpg", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST(MatchesMask, ReportsWhereTheScanStopped) {
  // On a failed match the out-parameter gets the character position where scanning stopped. On
  // success it is left as it was.
  int position = 0;
  EXPECT_FALSE(MatchesMask("a*c", "abcbc", &position));
  EXPECT_EQ(position, 4);
  EXPECT_FALSE(MatchesMask("?x", "\xc3\xa9y", &position));
  EXPECT_EQ(position, 2);  // characters, not bytes
  position = -7;
  EXPECT_TRUE(MatchesMask("*.bmp", "a.bmp", &position));
  EXPECT_EQ(position, -7);
}
