// The thumbnails viewer's background fill against its floor. 200 captures of a 1920 x 1080 desktop-like
// picture (eight different pictures, each listed 25 times) as BMP, PNG and JPEG:
// - ThumbFillFloor: the image library decoding the same 200 files on the same number of threads;
// - ThumbFill: the filler decoding and shrinking them to 160 x 120 and the GUI thread drawing each
//   result centred on its cell's canvas, as the viewer does. The counter "worst_lateness_ms" is the worst
//   lateness of a 1-ms timer on the GUI thread during the fill: how long the window went unanswered.
// The goal is ThumbFill within 1.5x of ThumbFillFloor with a worst lateness of at most 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/capturefiles.h"
#include "app/thumbfill.h"
#include "bench/benchapp.h"
#include "framework/fillpool.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"

namespace quorel {
namespace {

constexpr int kCaptures = 200;
constexpr int kPictures = 8;

// The 200 paths of one format, written once into a folder of their own.
const std::vector<std::string>& Captures(int format) {
  static std::map<int, std::vector<std::string>> cache;
  auto it = cache.find(format);
  if (it != cache.end()) return it->second;
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();
  static bench::TBenchFolder folder;
  const std::string dir = folder.path + "/" + std::to_string(format);
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (int i = 0; i < kPictures; ++i) {
    TDibGraphic picture;
    bench::DesktopPicture(picture, i);
    files.push_back(WriteCaptureFile(picture, format, dir));
  }
  std::vector<std::string> paths;
  for (int i = 0; i < kCaptures; ++i) paths.push_back(files[static_cast<size_t>(i % kPictures)]);
  return cache.emplace(format, std::move(paths)).first->second;
}

void BM_ThumbFillFloor(benchmark::State& state) {
  const std::vector<std::string>& paths = Captures(static_cast<int>(state.range(0)));
  TFillPool pool;
  for (auto _ : state) {
    pool.Start(kCaptures, [&paths](uint64_t, int index) {
      try {
        benchmark::DoNotOptimize(LoadCapturePicture(paths[static_cast<size_t>(index)]));
      } catch (const std::exception&) {
      }
    });
    pool.WaitIdle();
  }
  state.counters["threads"] = pool.ThreadCount();
}

void BM_ThumbFill(benchmark::State& state) {
  const std::vector<std::string>& paths = Captures(static_cast<int>(state.range(0)));
  bench::BenchApp();
  TThumbFiller filler;
  QImage canvas(160, 120, QImage::Format_RGB32);
  double worst = 0;
  for (auto _ : state) {
    int done = 0;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    qint64 last = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      worst = std::max(worst, (now - last) / 1e6 - 1.0);
      last = now;
    });
    clock.start();
    tick.start();
    filler.Start(paths, 160, 120, [&](const TFillResult& r) {
      canvas.fill(Qt::white);
      QPainter p(&canvas);
      p.drawImage((160 - r.picture.width()) / 2, (120 - r.picture.height()) / 2, r.picture);
      if (++done == kCaptures) loop.quit();
    });
    loop.exec();
    tick.stop();
  }
  state.counters["threads"] = filler.ThreadCount();
  state.counters["worst_lateness_ms"] = worst;
}

}  // namespace

BENCHMARK(BM_ThumbFillFloor)->Arg(cfBmp)->Arg(cfPng)->Arg(cfJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbFill)->Arg(cfBmp)->Arg(cfPng)->Arg(cfJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace quorel
