// Saving a capture as GIF the way the program does: the true-colour screen picture is reduced to 256
// colours by the octree between the stock colours (grOctreeSystem, which the program sets before every
// GIF save; the library's own default is the Web-safe palette), and mapped by nearest colour or through
// Floyd-Steinberg. bench/peer_runner.py sets these beside Pillow's octree save.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "imaging/formats/gifimage.h"
#include "imaging/formats/gifreduce.h"

using namespace quorel;

namespace {

// A picture like a screen capture: a gradient desktop, windows with gradient title bars and flat
// client areas, lines of anti-aliased text, and a photograph.
std::unique_ptr<TDibGraphic> ScreenshotLike(int w, int h) {
  auto img = std::make_unique<TDibGraphic>();
  img->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  auto put = [&](int x, int y, int r, int g, int b) {
    uint8_t* p = img->ScanLine(y) + 3 * x;
    p[0] = uint8_t(std::clamp(b, 0, 255));
    p[1] = uint8_t(std::clamp(g, 0, 255));
    p[2] = uint8_t(std::clamp(r, 0, 255));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(x, y, 20 + 40 * y / h, 60 + 80 * y / h, 120 + 100 * x / w);
  std::mt19937 rng(1);
  auto window = [&](int left, int top, int ww, int wh, bool photo) {
    for (int y = top; y < top + wh && y < h; ++y)
      for (int x = left; x < left + ww && x < w; ++x) {
        if (y < top + 28) {
          put(x, y, 40 + 120 * (x - left) / ww, 80 + 100 * (x - left) / ww, 200);  // title bar
        } else if (photo) {
          const double fx = double(x - left) / ww, fy = double(y - top) / wh;
          const int n = int(rng() % 9) - 4;
          put(x, y, int(120 + 100 * std::sin(fx * 7 + fy * 3)) + n, int(110 + 90 * std::cos(fy * 5 - fx)) + n,
              int(90 + 80 * std::sin(fx * fy * 11)) + n);
        } else {
          // Text: rows of 16 pixels, glyph strokes in black with grey anti-aliased edges on white.
          const int line = (y - top - 28) % 18, col = (x - left) % 9;
          const uint32_t glyph = ((x - left) / 9 * 2654435761u + (y - top) / 18 * 40503u) >> 7;
          int v = 255;
          if (line >= 3 && line < 14 && (x - left) % 700 < 640) {
            if ((glyph >> (col + (line & 3))) & 1) v = col == 0 || col == 6 ? 140 : 30;
          }
          put(x, y, v, v, v);
        }
      }
  };
  window(w / 20, h / 15, w / 2, h * 2 / 3, false);
  window(w / 3, h / 4, w / 2, h / 2, false);
  window(w * 3 / 5, h / 10, w / 3, h / 3, true);
  return img;
}

const TDibGraphic& Picture(int height) {
  static auto p1080 = ScreenshotLike(1920, 1080);
  static auto p2160 = ScreenshotLike(3840, 2160);
  return height == 1080 ? *p1080 : *p2160;
}

// A GIF save as the program makes it: a new TGIFImage with the reduction and ditherer, the picture
// assigned (reduced into the frame), the file written with LZW into memory.
void SaveGif(benchmark::State& state, TGIFDitherMode ditherMode) {
  const TDibGraphic& picture = Picture(int(state.range(0)));
  for (auto _ : state) {
    TGIFImage gif;
    gif.ColorReduction = grOctreeSystem;
    gif.DitherMode = ditherMode;
    gif.Assign(&picture);
    TMemoryStream stream;
    gif.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
}

void BM_GifOctreeSystemSave(benchmark::State& state) { SaveGif(state, gdNearest); }
BENCHMARK(BM_GifOctreeSystemSave)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_GifFloydSteinbergSave(benchmark::State& state) { SaveGif(state, gdFloydSteinberg); }
BENCHMARK(BM_GifFloydSteinbergSave)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

}  // namespace
