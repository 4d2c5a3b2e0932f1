// Batch conversion through its window beside the library's bare loop: JPEG pictures of 1600x1200 turned
// into PNG files. The window's run adds the editor's viewer (which lays out each picture it loads), the
// existence check in the destination folder and the event processing after each file; the goal is at
// most 1.1 times the bare loop of load and save. QUOREL_BENCH_BATCH_FILES sets the number of files
// (100 by default). The window runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchapp.h"
#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/streams.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/registry.h"
#include "shell/batchconvertwindow.h"
#include "shell/core/shellnamespace.h"
#include "shell/explorerlistview.h"
#include "shell/explorertreeview.h"

namespace quorel {
namespace {

namespace stdfs = std::filesystem;

int FileCount() { return bench::InputCount("QUOREL_BENCH_BATCH_FILES", 100); }

// The source folder of JPEG files (made once per process) and an empty destination folder.
struct TBatchFolders {
  bench::TBenchFolder root;
  std::string source, dest;
  std::vector<std::string> files;

  TBatchFolders() {
    if (root.path.empty()) return;
    source = root.path + "/src";
    dest = root.path + "/dst";
    stdfs::create_directories(source);
    stdfs::create_directories(dest);
    InitImagingLibrary();
    TJpegGraphic jpeg;
    jpeg.NewImage(1600, 1200, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < jpeg.Height(); ++y) {
      uint8_t* row = jpeg.ScanLine(y);
      for (int x = 0; x < jpeg.Width() * 3; ++x) row[x] = static_cast<uint8_t>((x * 5 + y * 3) ^ (x / 7 + y / 5));
    }
    jpeg.Quality = 90;
    const std::string first = source + "/photo000.jpg";
    WriteFileAtomic(first, [&](TStream& s) { jpeg.SaveToStream(s); });
    for (int i = 0; i < FileCount(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%03d.jpg", i);
      files.push_back(source + name);
      if (i > 0) stdfs::copy_file(first, files.back());
    }
  }
  void EmptyDest() const {
    for (const auto& entry : stdfs::directory_iterator(dest)) stdfs::remove(entry.path());
  }
};

TBatchFolders& Folders() {
  static TBatchFolders folders;
  return folders;
}

std::string PngName(const std::string& path) {
  const std::string name = stdfs::path(path).stem().string();
  return Folders().dest + "/" + name + ".PNG";
}

void BareLoadSaveLoop(benchmark::State& state) {
  const TBatchFolders& folders = Folders();
  for (auto _ : state) {
    state.PauseTiming();
    folders.EmptyDest();
    state.ResumeTiming();
    for (const std::string& path : folders.files) {
      std::unique_ptr<TDibGraphic> picture = CreateGraphicForFile(path);
      picture->SetLoadAllImages(true);
      {
        TFileStream in(path, fmOpenRead);
        picture->LoadFromStream(in);
      }
      std::unique_ptr<TDibGraphic> png = CreateGraphicForFile(".PNG");
      png->Assign(picture.get());
      WriteFileAtomic(PngName(path), [&](TStream& s) { png->SaveToStream(s); });
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(folders.files.size()));
}
BENCHMARK(BareLoadSaveLoop)->Name("BatchConvert/BareLoop")->Unit(benchmark::kMillisecond)->Iterations(2);

void ThroughTheWindow(benchmark::State& state) {
  bench::BenchApp();
  const TBatchFolders& folders = Folders();
  const TMessageHandler previous = SetMessageHandler([](const TMessageRequest&) { return int(mrOk); });
  {
    TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    TEditorHost host;
    TfrmEditor editor(host);
    TfrmBConvert window(editor, ns);
    for (auto [tree, path] : {std::pair{window.Tree1, folders.source}, std::pair{window.Tree2, folders.dest}})
      tree->setCurrentItem(tree->GetNodeFromPIDL(*ns.ParsePath(path), true));
    window.cboFormat->setCurrentIndex(window.cboFormat->findText(".PNG"));
    for (auto _ : state) {
      state.PauseTiming();
      folders.EmptyDest();
      window.lvFiles2->RefreshView(true);
      window.lvFiles1->SelectionModel()->select(
          QItemSelection(window.lvFiles1->Model().index(0, 0),
                         window.lvFiles1->Model().index(window.lvFiles1->Model().rowCount() - 1, 0)),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      state.ResumeTiming();
      window.btnOkClick();
    }
    if (static_cast<size_t>(std::distance(stdfs::directory_iterator(folders.dest), {})) != folders.files.size())
      state.SkipWithError("the window did not write every file");
  }
  SetMessageHandler(previous);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(folders.files.size()));
}
BENCHMARK(ThroughTheWindow)->Name("BatchConvert/Window")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace quorel
