#pragma once
// What the benchmark rows over Qt and files share: the one Qt application object of the benchmark
// program, made on first use and kept for the whole run (a QGuiApplication on the offscreen platform
// unless another is asked for, so that rows that paint, print or measure text have fonts, and rows that
// only need an event loop have one too), and a private folder for the files a row writes.
#include <stdlib.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorel::bench {

inline QCoreApplication& BenchApp() {
  static int argc = 1;
  static char arg0[] = "quorel_bench";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);  // kept for the whole run
  }
  return *QCoreApplication::instance();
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

}  // namespace quorel::bench
