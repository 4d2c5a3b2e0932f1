// The print layouts that handle many captures, printed to a PDF file, against their floor. Captures of
// a 1024 x 768 desktop-like picture (eight different pictures, listed over and over) as BMP files:
// - PrintThumbnailSheet: the "Thumbnails" command's body: 200 captures read, made thumbnail cells and
//   printed as a thumbnail sheet with their names; its floor, PrintThumbnailSheetFloor, reads the same 200 files and has Qt write pictures
//   of the printed cells' size at the same rectangles into a PDF.
// - PrintManyToAPage: the "Many To A Page" command's body: 50 captures read and printed many to a page
//   with their names; its floor,
//   PrintManyToAPageFloor, reads the same files and has Qt write the same pictures at the same
//   rectangles into a PDF.
// The goal is each layout within 1.5x of its floor.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/capturefiles.h"
#include "app/printcommands.h"
#include "app/thumbfill.h"
#include "bench/benchapp.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/printlayouts.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/registry.h"
#include "framework/qt/printer.h"
#include "platform/displayinfo.h"

namespace quorel {
namespace {

constexpr int kPictures = 8;


bench::TBenchFolder& Folder() {
  static bench::TBenchFolder folder;
  return folder;
}

// Count capture paths over the eight BMP files.
std::vector<std::string> Captures(int count) {
  static std::vector<std::string> files;
  if (files.empty()) {
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    for (int i = 0; i < kPictures; ++i) {
      TDibGraphic picture;
      bench::DesktopPicture(picture, i, 1024, 768);
      files.push_back(WriteCaptureFile(picture, cfBmp, Folder().path));
    }
  }
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back(files[static_cast<size_t>(i % kPictures)]);
  return paths;
}

// The 100-dpi Letter page of the tests, writing Folder/out.pdf.
void SetUpPdf(QPrinter& q) {
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setOutputFileName(QString::fromStdString(Folder().path + "/out.pdf"));
  q.setResolution(100);
  q.setPageSize(QPageSize(QPageSize::Letter));
  q.setPageMargins(QMarginsF(0.5, 0.25, 0.75, 1.0), QPageLayout::Inch);
}

// The floor's writing: each picture at its rectangle, a new page where the plan has one.
void WriteFloorPdf(QPrinter& q, const TPrintPlan& plan, const std::vector<QImage>& images) {
  QPainter painter(&q);
  painter.setRenderHint(QPainter::LosslessImageRendering);
  for (size_t p = 0; p < plan.pages.size(); ++p) {
    if (p > 0) q.newPage();
    for (const TPlacedPicture& placed : plan.pages[p].pictures) {
      const TRect& r = placed.target;
      painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), images[size_t(placed.item)]);
    }
  }
}

TPageGeometry Geometry(QPrinter& q) {
  TQtPrinter printer(q);
  const TPrinterMetrics m = printer.Metrics();
  return {m.PageWidth, m.PageHeight, 1024, 768, printer.LineHeight()};
}

// The command's body on the program's printer, for a 1024 x 768 screen.
void SetUpProgramPrinter() {
  bench::BenchApp();
  SetUpPdf(Printer());
  platform::DisplayInfo screen;
  screen.width = 1024;
  screen.height = 768;
  platform::SetDisplayInfo(screen);
}

void BM_PrintThumbnailSheet(benchmark::State& state) {
  const std::vector<std::string> paths = Captures(200);
  SetUpProgramPrinter();
  for (auto _ : state) PrintFilesAsThumbnails(paths, nullptr);
}

void BM_PrintThumbnailSheetFloor(benchmark::State& state) {
  bench::BenchApp();
  const std::vector<std::string> paths = Captures(200);
  QPrinter q;
  SetUpPdf(q);
  const TPrintPlan plan = PlanThumbnailSheet(static_cast<int>(paths.size()), Geometry(q));
  const TRect cell = plan.pages[0].pictures[0].target;
  QImage printed(cell.Width(), cell.Height(), QImage::Format_RGB888);
  printed.fill(Qt::gray);
  for (auto _ : state) {
    std::vector<QImage> images;
    for (const std::string& path : paths) {
      benchmark::DoNotOptimize(LoadCapturePicture(path));
      // A distinct picture each, as the layout writes each cell.
      images.push_back(printed.copy());
      images.back().setPixel(0, 0, qRgb(images.size() % 256, 0, 0));
    }
    WriteFloorPdf(q, plan, images);
  }
}

void BM_PrintManyToAPage(benchmark::State& state) {
  const std::vector<std::string> paths = Captures(50);
  SetUpProgramPrinter();
  for (auto _ : state) PrintFilesManyToAPage(paths, nullptr);
}

void BM_PrintManyToAPageFloor(benchmark::State& state) {
  bench::BenchApp();
  const std::vector<std::string> paths = Captures(50);
  QPrinter q;
  SetUpPdf(q);
  const TPrintPlan plan = PlanManyToAPage(std::vector<TPictureSize>(paths.size(), {1024, 768}), Geometry(q));
  for (auto _ : state) {
    std::vector<QImage> images;
    for (const std::string& path : paths) images.push_back(DibToQImage(*LoadCapturePicture(path)));
    WriteFloorPdf(q, plan, images);
  }
}

}  // namespace

BENCHMARK(BM_PrintThumbnailSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintThumbnailSheetFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintManyToAPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintManyToAPageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace quorel
