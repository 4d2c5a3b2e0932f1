// The explorer list's thumbnails for a folder of 500 pictures (1600 x 1200 JPEG photos and PNG
// screens, which bench/peer_runner.py writes into "thumbs500" under QUOREL_BENCH_INPUTS):
// - ListThumbnails/500: every record queued, the list's worker making one thumbnail at a time and each
//   result handed back to this thread (the GUI thread's part), from the first job to the last result;
// - ThumbnailLoop/500: the bare MakeThumbnail loop over the same files on one thread.
// Both count the process's CPU time (the list's work is on its worker). The goals: the list within
// 1.05x of the loop, and the loop within 1.5x of Pillow's open, draft and thumbnail loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/formats/bmpgraphic.h"
#include "shell/core/itemdatalist.h"
#include "shell/core/shellnamespace.h"
#include "shell/core/shellprovider.h"

namespace quorel {
namespace {

// The picture folder's path and files in name order; empty, with the benchmark skipped, when missing.
std::vector<std::string> PictureFiles(benchmark::State& state, std::string* folder) {
  const char* inputs = std::getenv("QUOREL_BENCH_INPUTS");
  std::vector<std::string> files;
  if (inputs && *inputs) {
    *folder = std::filesystem::canonical(std::string(inputs) + "/thumbs500").string();
    for (const auto& entry : std::filesystem::directory_iterator(*folder))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  if (files.size() != 500) {
    state.SkipWithError("thumbs500 under QUOREL_BENCH_INPUTS is missing: run bench/peer_runner.py");
    files.clear();
  }
  return files;
}

// A list view in the thumbnail style over the shown folder, keeping nothing of what it is given.
class TThumbView final : public TGXItemDataView {
public:
  TGXViewStyle ViewStyleEx() const override { return gvsThumb; }
  bool FastScrolling() const override { return false; }
  bool ShowImages() const override { return true; }
  bool SortByExtension() const override { return false; }
  TGXSizeStyle SizeStyle() const override { return ssAbbreviated; }
  const TShellFolder* Folder() const override { return folder.get(); }
  bool IsFileSystemFolder() const override { return true; }
  std::string ColumnCaption(int column) const override { return column >= 0 && column < 5 ? kStandardColumns[column] : ""; }
  bool RowSelected(int) const override { return false; }
  void SetRowSelected(int, bool) override {}
  int FocusedRow() const override { return -1; }
  void SetFocusedRow(int) override {}
  void RedrawRow(int) override {}
  int ThumbWidth() const override { return 60; }
  int ThumbHeight() const override { return 80; }
  TThumbColors ThumbColors() const override { return {}; }
  int AddThumbnail(const TDibGraphic&) override { return ++thumbs; }
  void ReplaceThumbnail(int, const TDibGraphic&) override {}
  std::unique_ptr<TDibGraphic> LargeIcon(const TGXItemData&) override { return nullptr; }

  std::unique_ptr<TShellFolder> folder;
  int thumbs = 0;
};

// The worker's results, taken on this thread as the event loop would hand them over.
class TResults {
public:
  void Post(TThumbResult result) {
    std::lock_guard guard(lock_);
    results_.push_back(std::move(result));
    wake_.notify_one();
  }
  TThumbResult Next() {
    std::unique_lock guard(lock_);
    wake_.wait(guard, [this] { return !results_.empty(); });
    TThumbResult result = std::move(results_.front());
    results_.pop_front();
    return result;
  }

private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<TThumbResult> results_;
};

void ListThumbnails(benchmark::State& state) {
  RegisterBitmapFormatIfMissing();
  std::string folderPath;
  if (PictureFiles(state, &folderPath).empty()) return;
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TThumbView view;
  TResults results;
  TGXItemDataList list(view, ns, [&](TThumbResult r) { results.Post(std::move(r)); });
  const TItemIdList folder = *ns.ParsePath(folderPath);
  int made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    list.Clear();
    view.folder = ns.Bind(folder);
    for (const TItemIdList& item : view.folder->EnumObjects(kEnumNonFolders)) list.GetItemData(list.Add(), item, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < list.Count(); ++i) list.QueueThumbnail(list.Item(i));
    list.StartThumbThread();
    while (list.ThumbJobOut()) list.UpdateItem(results.Next());
    made = 0;
    for (int i = 0; i < list.Count(); ++i) made += list.Item(i).ThumbIndex > 0;
  }
  if (made != 500) state.SkipWithError("not every picture got its thumbnail");
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(ListThumbnails)->Name("ListThumbnails/500")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void ThumbnailLoop(benchmark::State& state) {
  RegisterBitmapFormatIfMissing();
  std::string folderPath;
  const std::vector<std::string> files = PictureFiles(state, &folderPath);
  if (files.empty()) return;
  TThumbJob job;
  int made = 0;
  for (auto _ : state) {
    made = 0;
    for (const std::string& file : files) {
      job.path = file;
      made += MakeThumbnail(job) != nullptr;
    }
  }
  if (made != 500) state.SkipWithError("not every picture got its thumbnail");
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(ThumbnailLoop)->Name("ThumbnailLoop/500")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace quorel
