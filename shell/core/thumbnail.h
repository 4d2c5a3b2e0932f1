#pragma once
// Thumbnails of the explorer list view: the picture maker, the framed box both pictures and icons are
// drawn into, and the worker that makes one thumbnail at a time for an item data list.
//
// The worker owns a copy of its job (id, generation, path, size, colours) and reaches the GUI thread
// only through the injected poster; its owner hands it jobs through a one-job mailbox and joins it in
// its destructor. No state but the mailbox is shared, and the mailbox has one lock.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// The colours of a thumbnail's background and frame (COLORREF values of clBtnFace, clBtnHighlight and
// clBtnShadow; the program takes them from the system colours).
struct TThumbColors {
  TColor btnFace = RGB(0xEF, 0xEF, 0xEF);
  TColor btnHighlight = RGB(0xFF, 0xFF, 0xFF);
  TColor btnShadow = RGB(0x9F, 0x9F, 0x9F);
};

// The thumbnail colours from the system colours now.
TThumbColors SystemThumbColors();

struct TThumbJob {
  uint64_t id = 0;  // the record it is for
  uint64_t generation = 0;  // the folder's generation when it was handed out
  std::string path;
  int width = 60, height = 80;
  TThumbColors colors;
};

// A picture made for a record, or the news that none could be made.
struct TThumbResult {
  uint64_t id = 0;
  uint64_t generation = 0;
  std::shared_ptr<const TDibGraphic> picture;  // true colour, the job's size; null: no picture
};

// A Width x Height true-colour picture filled with btnFace, Picture drawn into it (unscaled and centred
// when it fits inside the frame, else scaled with halftone keeping its aspect), then framed: an outer
// ring btnFace top and left, black bottom and right, an inner ring btnHighlight top and left, btnShadow
// bottom and right. Without a picture, the blank framed box.
std::unique_ptr<TDibGraphic> FrameThumbnail(const TDibGraphic* picture, int width, int height,
                                            const TThumbColors& colors);

// The picture file at Path (a regular file only, opened without blocking) loaded through the picture
// registry (a GIF's first frame, a multi-image file's first image) and framed; null when Path is no
// regular file, has no registered format or cannot be read.
std::shared_ptr<const TDibGraphic> MakeThumbnail(const TThumbJob& job);

// One worker thread making thumbnails, one job at a time.
class TThumbWorker {
public:
  using TPoster = std::function<void(TThumbResult)>;
  using TMaker = std::function<std::shared_ptr<const TDibGraphic>(const TThumbJob&)>;

  // Starts the thread. Poster is called on it with each result; Maker makes the picture (an
  // exception counts as "no picture" and the worker goes on).
  explicit TThumbWorker(TPoster poster, TMaker maker = MakeThumbnail);
  ~TThumbWorker();  // stops and joins; a job being made is finished first, one not yet taken is dropped
  TThumbWorker(const TThumbWorker&) = delete;
  TThumbWorker& operator=(const TThumbWorker&) = delete;

  // Puts a job in the mailbox (replacing one not yet taken).
  void Hand(TThumbJob job);

private:
  void Run();

  const TPoster poster_;
  const TMaker maker_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::optional<TThumbJob> job_;  // guarded by lock_
  bool stop_ = false;  // guarded by lock_
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace quorel
