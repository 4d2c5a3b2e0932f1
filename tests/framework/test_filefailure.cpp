// The message of a file that could not be used names the file once: before the cause, unless the
// cause already names it.
#include <gtest/gtest.h>

#include "framework/filefailure.h"

using namespace quorel;

TEST(FileFailureText, NamesTheFileOnceBeforeTheCause) {
  struct Case {
    const char* cause;
    const char* text;
  };
  const Case cases[] = {
      {"Read Error", "/w/pic1.png cannot be shown. Read Error"},
      {"", "/w/pic1.png cannot be shown."},
      {"Cannot open file \"/w/pic1.png\". Permission denied", "Cannot open file \"/w/pic1.png\". Permission denied"},
      // Another file's name in the cause is no naming of this one.
      {"Cannot open file \"/w/pic1.png.bak\". No such file", "/w/pic1.png cannot be shown. Cannot open file "
                                                              "\"/w/pic1.png.bak\". No such file"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileFailureText("/w/pic1.png", "cannot be shown", c.cause), c.text) << c.cause;
}
