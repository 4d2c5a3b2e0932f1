// CopyFastDIBToClipboard on a real X server: a private Xvfb, our picture put on the clipboard, read back
// by xclip as PNG and decoded by ImageMagick.
#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/fastimg.h"
#include "support/peers.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"

using namespace quorel;

namespace {

// An Xvfb of our own; the server picks a free display number and tells it through -displayfd.
struct TXvfb {
  pid_t pid = -1;
  std::string display;
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~TXvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

}  // namespace

TEST(FastClipboard, OtherProgramsReadTheCopiedPicture) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xclip") || !HaveProgram("convert"))
    GTEST_SKIP() << "Xvfb, xclip or ImageMagick is missing";
  TXvfb xvfb;
  ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start";
  setenv("DISPLAY", xvfb.display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char arg0[] = "test_fastclipboard";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);

  TTempDir dir;
  const TRgbImage picture = PatternImage(23, 17, 0, 8);
  for (int bpp : {8, 16, 24, 32}) {
    TFastDIB dib;
    dib.SetSize(picture.width, picture.height, bpp == 16 ? 565 : 0, bpp);
    TRgbImage want = picture;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t* p = picture.At(x, y);
        uint8_t* shown = want.rgb.data() + (size_t(y) * picture.width + x) * 3;
        if (bpp == 8) {  // a palette entry per pixel of the first row's colours
          const int index = (x + y) % 256;
          dib.Scanlines(y)[x] = uint8_t(index);
          dib.Colors()[size_t(index)] = TFColorA{uint8_t(index), uint8_t(255 - index), uint8_t(index * 3), 0};
          shown[0] = uint8_t(index * 3), shown[1] = uint8_t(255 - index), shown[2] = uint8_t(index);
        } else if (bpp == 16) {
          const uint16_t v = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
          dib.Pixels16(y)[x] = v;
          shown[0] = uint8_t((p[0] & 0xF8) | p[0] >> 5), shown[1] = uint8_t((p[1] & 0xFC) | p[1] >> 6),
          shown[2] = uint8_t((p[2] & 0xF8) | p[2] >> 5);
        } else {
          uint8_t* q = dib.Scanlines(y) + x * (bpp / 8);
          q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
      }
    CopyFastDIBToClipboard(dib);
    const QByteArray png = RunServingEvents("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"})
                               .value_or(QByteArray());
    ASSERT_FALSE(png.isEmpty()) << bpp << " bits: xclip read nothing";
    WriteFileBytes(dir.File("clip.png"), png.toStdString());
    TRgbImage got;
    ASSERT_TRUE(ReadWithProgram({"convert", dir.File("clip.png"), "-depth", "8", "ppm:-"}, &got));
    EXPECT_EQ(FirstDifference(got, want), "") << bpp << " bits";
  }
}
