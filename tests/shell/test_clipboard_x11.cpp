// Copy and Cut on a real X server: another program (xclip) reads back the file list in the formats file
// managers use, names that are not UTF-8 included.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "shell/shellverbs.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

namespace {

TEST(ClipboardX11, OtherProgramsReadCopiedAndCutFiles) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xclip")) GTEST_SKIP() << "Xvfb or xclip is missing";
  TXServer server;
  ASSERT_TRUE(server.Running());
  auto app = MakeXcbApplication();  // ends before the server

  const std::vector<std::string> paths = {"/tmp/two words.png", "/tmp/caf\xe9.txt"};
  const auto read = [](const char* type) {
    const auto out = RunServingEvents("xclip", {"-selection", "clipboard", "-t", type, "-o"});
    return out ? out->toStdString() : std::string("(xclip failed)");
  };
  PutFilesOnClipboard(paths, false);
  EXPECT_EQ(read("text/uri-list"), "file:///tmp/two%20words.png\r\nfile:///tmp/caf%E9.txt\r\n");
  EXPECT_EQ(read("x-special/gnome-copied-files"), "copy\nfile:///tmp/two%20words.png\nfile:///tmp/caf%E9.txt");
  EXPECT_EQ(read("text/plain"), "/tmp/two words.png\n/tmp/caf\xe9.txt\n");
  PutFilesOnClipboard(paths, true);
  EXPECT_EQ(read("x-special/gnome-copied-files"), "cut\nfile:///tmp/two%20words.png\nfile:///tmp/caf%E9.txt");
  EXPECT_EQ(read("text/uri-list"), "file:///tmp/two%20words.png\r\nfile:///tmp/caf%E9.txt\r\n");
}

}  // namespace
