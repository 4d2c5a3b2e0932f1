/*
 * Fills picture cells off the GUI thread. Start gives the pool one job per path. Each worker loads
 * and shrinks its file, then posts a TFillResult back to the event loop. Deliver, on the GUI
 * thread, drops any result whose generation is not the current one, counts down pending_ and calls
 * the callback. Cancel moves generation_ to the pool's current value, so results already posted by
 * earlier jobs are ignored on arrival. The viewer also calls LoadCapturePicture and ShrinkForCell
 * directly to reload a single cell.
 */
#include "app/thumbfill.h"

#include <filesystem>
#include <system_error>

#include "framework/streams.h"
#include "imaging/dibgraphic.h"
#include "imaging/qt/dibqt.h"
#include "imaging/registry.h"
#include "imaging/printlayouts.h"

namespace quorel {

TThumbFiller::TThumbFiller(QObject* parent, int threads) : QObject(parent), pool_(threads) {}

// The jobs capture this, so the pool is stopped here, before any member they use is destroyed.
TThumbFiller::~TThumbFiller() { pool_.Stop(); }

void TThumbFiller::Start(std::vector<std::string> paths, int maxWidth, int maxHeight,
                         std::function<void(const TFillResult&)> onResult) {
  onResult_ = std::move(onResult);
  // Set before the pool starts, so Filling() is true from the moment Start returns; with no paths
  // it stays 0 and no result ever arrives.
  pending_ = static_cast<int>(paths.size());
  // The job owns its copy of the paths; it reaches the filler only by posting.
  auto files = std::make_shared<const std::vector<std::string>>(std::move(paths));
  // Each job gets the generation it was started under; only a result carrying the value kept in
  // generation_ is delivered.
  generation_ = pool_.Start(pending_, [this, files, maxWidth, maxHeight](uint64_t generation, int index) {
    TFillResult result;
    result.index = index;
    const std::string& path = (*files)[static_cast<size_t>(index)];
    std::error_code ec;
    // Checked before touching the disk, so jobs of a cancelled or replaced fill end without
    // reading their file.
    if (pool_.Stale(generation)) return;
    if (!std::filesystem::is_regular_file(path, ec)) {
      result.status = TFillResult::TStatus::Missing;
    } else {
      try {
        // A cell shows a few thousand pixels: a file claiming more than the budget is not decoded.
        const TPixelBudget budget(kThumbnailPixelBudget);
        result.picture = ShrinkForCell(*LoadCapturePicture(path), maxWidth, maxHeight);
      } catch (const std::exception& e) {
        result.status = TFillResult::TStatus::Failed;
        result.message = e.what();
      }
    }
    loop_.Post([this, generation, result = std::move(result)] { Deliver(generation, result); });
  });
}

void TThumbFiller::Cancel() {
  pool_.Cancel();
  generation_ = pool_.Generation();
  pending_ = 0;
}

void TThumbFiller::Deliver(uint64_t generation, const TFillResult& result) {
  // A result from a fill that was cancelled or replaced after it was posted stops here and does
  // not count against pending_.
  if (generation != generation_) return;
  --pending_;
  if (onResult_) onResult_(result);
}

std::unique_ptr<TDibGraphic> LoadCapturePicture(const std::string& path) {
  TFileStream stream(path, fmOpenRead | fmRegularOnly);
  std::unique_ptr<TDibGraphic> g;
  // Formats the imaging registry knows are loaded with every image of the file; any other picture
  // is loaded generically and converted by Assign.
  if (GraphicClassForFile(path)) {
    g = CreateGraphicForFile(path);
    g->SetLoadAllImages(true);
    g->LoadFromStream(stream);
  } else {
    std::unique_ptr<TGraphic> picture = LoadPictureFromFile(path);
    g = std::make_unique<TDibGraphic>();
    g->Assign(picture.get());
  }
  return g;
}

QImage ShrinkForCell(const TDibGraphic& picture, int maxWidth, int maxHeight) {
  const std::unique_ptr<TDibGraphic> shrunk = FitImageToThumb(picture, maxWidth, maxHeight, 1);
  // An empty shrink result becomes a null QImage, which the cell draws as an empty picture.
  if (shrunk->IsEmpty()) return {};
  return DibToQImage(*shrunk);
}

}  // namespace quorel
