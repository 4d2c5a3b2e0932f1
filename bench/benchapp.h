#pragma once
// What the benchmark rows over Qt and files share: the one Qt application object of the benchmark
// program, made on first use and kept for the whole run (a QApplication on the offscreen platform unless
// another is asked for, so that rows with widgets, printers or text have what they need and rows that
// only need an event loop have one too, installed as the process's event loop), the count of a row's own
// inputs, a private folder for the files a row writes, and a desktop-like picture to capture.
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/qt/qtframework.h"
#include "imaging/dibgraphic.h"

namespace quorel::bench {

inline QCoreApplication& BenchApp() {
  static int argc = 1;
  static char arg0[] = "quorel_bench";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // kept for the whole run
    InstallQtEventLoop();          // workers post their results to it, as in the program
  }
  return *QCoreApplication::instance();
}

// The count a row makes its own inputs by: the positive number in the environment variable Name (a
// quick run asks for the fewest), else Fallback.
inline int InputCount(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int count = text ? std::atoi(text) : fallback;
  return count > 0 ? count : fallback;
}

// A private folder (mkdtemp, mode 0700) removed when the object goes.
struct TBenchFolder {
  std::string path;
  TBenchFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/quorel-bench-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
};

// A desktop-like picture of Width x Height: a gradient background, window-like panels and rows of
// text-like marks, placed by Seed.
inline void DesktopPicture(TDibGraphic& picture, int seed, int width = 1920, int height = 1080) {
  picture.NewImage(width, height, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t b = static_cast<uint8_t>(120 + y / 9), g = static_cast<uint8_t>(60 + x / 16),
              r = static_cast<uint8_t>(40 + seed * 20);
      const int px = (x + seed * 97) % 640, py = (y + seed * 53) % 360;
      if (px > 40 && px < 600 && py > 30 && py < 330) {
        b = g = r = 240;
        if (py % 18 < 10 && px % 9 < 6 && ((px / 9 + py / 18 + seed) % 7) != 0) b = g = r = 30;
      }
      row[3 * x] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
}

}  // namespace quorel::bench
