#pragma once
// TThumbFiller: fills a window's picture cells in the background. Worker threads (framework/fillpool.h)
// each read one capture file with the image library and shrink it to the cell's picture size; the
// result reaches the window on the GUI thread through the event loop (framework/eventloop.h), one cell
// at a time, in the order the workers finish. The main view is never used.
//
// Every Start begins a new fill and cancels the running one: results of an earlier fill are dropped,
// so a cell that was built again never shows a stale picture. The filler owns its pool and joins it when
// it is destroyed; a result posted meanwhile dies with the filler. The thumbnails viewer and the link
// viewer fill their grids with it.
#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/eventloop.h"
#include "framework/fillpool.h"

namespace quorel {

class TDibGraphic;

struct TFillResult {
  enum class TStatus { Ok, Missing, Failed };
  int index = 0;  // the path's index in the fill's list
  TStatus status = TStatus::Ok;
  QImage picture;       // Ok: the shrunk picture
  std::string message;  // Failed: the library's message
};

class TThumbFiller : public QObject {
  Q_OBJECT
public:
  // Threads workers (0: one per processor).
  explicit TThumbFiller(QObject* parent = nullptr, int threads = 0);
  ~TThumbFiller() override;

  // Starts filling: every path of Paths is read and shrunk to fit MaxWidth x MaxHeight; OnResult runs on
  // the GUI thread for each, until the next Start or Cancel.
  void Start(std::vector<std::string> paths, int maxWidth, int maxHeight,
             std::function<void(const TFillResult&)> onResult);
  // Stops delivering the running fill's results (workers finish the file in hand only).
  void Cancel();
  // True while results of the current fill are still to come.
  bool Filling() const { return pending_ > 0; }
  int ThreadCount() const { return pool_.ThreadCount(); }

private:
  void Deliver(uint64_t generation, const TFillResult& result);

  TLoopPoster loop_;  // results still waiting when the filler goes are dropped
  TFillPool pool_;
  uint64_t generation_ = 0;
  int pending_ = 0;
  std::function<void(const TFillResult&)> onResult_;
};

// Reads a picture file as the main view would (every image of a multi-image file), on any thread; a
// file that is not a regular file is refused without waiting. Raises the library's exceptions.
std::unique_ptr<TDibGraphic> LoadCapturePicture(const std::string& path);
// Shrinks Picture to fit MaxWidth x MaxHeight with the Hermite filter, as a cell shows it.
QImage ShrinkForCell(const TDibGraphic& picture, int maxWidth, int maxHeight);

}  // namespace quorel
