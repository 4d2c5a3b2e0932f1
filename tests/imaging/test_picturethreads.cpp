// Pictures of every format read on several threads at once, as the viewers fill their cells in the
// background: fill-pool workers read every file (every image of a multi-image file; an animated GIF
// drawn as its first frame), shrink it with the filtered resampler on threads of its own, and post the
// result to the event loop's thread. Every result equals the same work done on one thread.
// ThreadSanitizer runs this as well: the decoders, the resampler's threads and the posting.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/eventloop.h"
#include "framework/fillpool.h"
#include "framework/streams.h"
#include "gif_animations.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/registry.h"
#include "imaging/resampler.h"
#include "support/testdirs.h"
#include "testimages.h"

using namespace quorel;

namespace {

// Reads Path as the viewers do (every image of a multi-image file) and shrinks it to 40 x 30 with
// Threads resampler threads; the result's colours.
test::TRgbPicture ReadAndShrink(const std::string& path, int threads) {
  std::unique_ptr<TDibGraphic> picture;
  if (GraphicClassForFile(path)) {
    picture = CreateGraphicForFile(path);
    picture->SetLoadAllImages(true);
    TFileStream stream(path, fmOpenRead);
    picture->LoadFromStream(stream);
  } else {
    const std::unique_ptr<TGraphic> other = LoadPictureFromFile(path);
    picture = std::make_unique<TDibGraphic>();
    picture->Assign(other.get());
  }
  TDibGraphic small;
  small.NewImage(40, 30, ifTrueColor, nullptr, 0, 0);
  ResampleFiltered(*picture, small, HermiteFilter, 1.0f, nullptr, threads);
  return test::ColorsOf(small);
}

TEST(PictureThreads, EveryFormatReadAndShrunkOnManyThreadsGivesWhatOneThreadGives) {
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();  // as the program does at start-up
  TTempDir dir;
  TDibGraphic source;
  test::FillRandom(source, 96, 64, ifTrueColor, 7);
  std::vector<std::string> paths;
  for (const char* ext : {"bmp", "dcx", "jpg", "pcx", "png", "tga", "tif"}) {
    paths.push_back(dir.File(std::string("picture.") + ext));
    std::unique_ptr<TDibGraphic> file = CreateGraphicForFile(paths.back());
    ASSERT_TRUE(file) << ext;
    file->Assign(&source);
    file->SaveToFile(paths.back());
  }
  {
    // A TIFF of two pages.
    paths.push_back(dir.File("pages.tif"));
    TDibGraphic second;
    test::FillRandom(second, 50, 40, ifColor256, 9);
    std::unique_ptr<TDibGraphic> page = CreateGraphicForFile(paths.back());
    page->Assign(&source);
    TFileStream stream(paths.back(), fmCreate);
    page->AppendToStream(stream);  // the first page into the empty file
    page->Assign(&second);
    page->AppendToStream(stream);
  }
  {
    // An animated GIF, looping for ever.
    paths.push_back(dir.File("anim.gif"));
    std::vector<giftest::FrameSpec> frames;
    for (int i = 0; i < 3; ++i)
      frames.push_back({0, 0, 24, 16, 1, 10, -1, [i](int x, int y) { return uint8_t((x + y + i) % 8); }});
    giftest::MakeAnimation(24, 16, frames, 0)->SaveToFile(paths.back());
  }

  std::vector<test::TRgbPicture> expected;
  for (const std::string& path : paths) expected.push_back(ReadAndShrink(path, 1));

  TCallQueue loop;  // this thread runs the event loop
  constexpr int kRounds = 6;
  std::map<int, test::TRgbPicture> results;  // loop thread only
  {
    const TLoopPoster poster;
    TFillPool pool(6);
    const int count = kRounds * static_cast<int>(paths.size());
    pool.Start(count, [&](uint64_t, int index) {
      test::TRgbPicture picture;
      try {
        picture = ReadAndShrink(paths[size_t(index) % paths.size()], 3);
      } catch (const std::exception&) {
        // An empty picture: compared below, it fails the test.
      }
      poster.Post([&results, index, picture = std::move(picture)] { results[index] = picture; });
    });
    ASSERT_TRUE(loop.RunUntil([&] { return static_cast<int>(results.size()) == count; }, 60000));
    pool.Stop();
  }
  for (const auto& [index, picture] : results)
    EXPECT_TRUE(picture == expected[size_t(index) % paths.size()]) << paths[size_t(index) % paths.size()];
}

}  // namespace
