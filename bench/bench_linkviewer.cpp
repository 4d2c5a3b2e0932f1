// The link viewer's activation over a 500-record database (500 PNG pictures of 640 x 400;
// QUOREL_BENCH_LINK_RECORDS sets another number of records):
// - LinkStatFloor: one stat() of every picture, the least any check of the files costs;
// - LinkReactivate: what every activation of an unchanged database does, the records' file checks and
//   the cache look-ups of their cells; the counter "decoded" counts the cells the cache could not give
//   (0 for an unchanged database). The goal is LinkReactivate within 2x of LinkStatFloor;
// - LinkFirstFill: the first activation's fill of the 500 cells at 120 x 90 by the background engine,
//   which the cache spares every later activation.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/capturefiles.h"
#include "bench/benchapp.h"
#include "app/core/linkdb.h"
#include "app/core/linkgrid.h"
#include "app/core/linkviewer.h"
#include "app/thumbfill.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"

namespace quorel {
namespace {

int RecordCount() { return bench::InputCount("QUOREL_BENCH_LINK_RECORDS", 500); }

// The database and its pictures, made once in a private temporary folder that stands in for the
// user's (the work folder lies inside it), removed at the end of the run.
struct TLinkBench {
  bench::TBenchFolder folder;
  std::vector<std::string> paths;
  TLinkBench() {
    if (folder.path.empty()) return;
    const std::string& root = folder.path;
    ::setenv("QUOREL_TEMP_DIR", root.c_str(), 1);
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    const std::string shots = root + "/shots";
    std::filesystem::create_directory(shots);
    TDibGraphic picture;
    picture.NewImage(640, 400, ifTrueColor, nullptr, 0, 0);
    std::vector<std::string> urls;
    for (int i = 0; i < RecordCount(); ++i) {
      for (int y = 0; y < picture.Height(); ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
          row[3 * x] = static_cast<uint8_t>(x + i);
          row[3 * x + 1] = static_cast<uint8_t>(y * 3 + i);
          row[3 * x + 2] = static_cast<uint8_t>((x ^ y) + i * 7);
        }
      }
      paths.push_back(WriteCaptureFile(picture, cfPng, shots));
      urls.push_back("http://example.com/page" + std::to_string(i));
    }
    RewriteLinks(paths, urls);
  }
};

TLinkBench& Bench() {
  static TLinkBench bench;
  return bench;
}

void BM_LinkStatFloor(benchmark::State& state) {
  const std::vector<std::string>& paths = Bench().paths;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      struct stat st {};
      benchmark::DoNotOptimize(::stat(path.c_str(), &st));
    }
  }
}

void BM_LinkReactivate(benchmark::State& state) {
  Bench();
  TLinkViewerModel model;
  if (!model.Open()) return state.SkipWithError("no database");
  // The first activation's cells, made once outside the timing.
  TStampCache<QImage> cache;
  for (const std::optional<TFileStamp>& stamp : model.Refresh().stamps)
    if (stamp) cache.Store(*stamp, ShrinkForCell(*LoadCapturePicture(stamp->path), kLinkCellWidth, kLinkCellHeight));
  int decoded = 0;
  for (auto _ : state) {
    const TLinkViewerModel::TRefresh refresh = model.Refresh();
    for (const std::optional<TFileStamp>& stamp : refresh.stamps)
      if (!stamp || !cache.Find(*stamp)) ++decoded;
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["records"] = model.Count();
  state.counters["decoded"] = decoded;
}

void BM_LinkFirstFill(benchmark::State& state) {
  const std::vector<std::string>& paths = Bench().paths;
  bench::BenchApp();
  TThumbFiller filler;
  for (auto _ : state) {
    int done = 0;
    QEventLoop loop;
    filler.Start(paths, kLinkCellWidth, kLinkCellHeight, [&](const TFillResult&) {
      if (++done == RecordCount()) loop.quit();
    });
    loop.exec();
  }
  state.counters["threads"] = filler.ThreadCount();
}

}  // namespace

BENCHMARK(BM_LinkStatFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkReactivate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkFirstFill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace quorel
