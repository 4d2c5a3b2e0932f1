// The filtered resampler on a 3840x2160 true-colour picture: down to 960x540 and up by 1.5 to 5760x3240,
// with Lanczos3 and Hermite, on one thread and on all. The rows beside Pillow's same resize are
// Resize/Lanczos3/* in bench_library.cpp, run by bench/peer_runner.py.
// ThumbShrink: the thumbnails' shrink (FitImageToThumb: Hermite, support 1) of the shared 1920x1080
// screenshot-like input to 120x90 and to 160x120, on one thread as the thumbnail filler runs it; beside
// Pillow's shrink of the same reach (Hamming, support 1) in bench/peers/thumbnails.py.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/bench_inputs.h"
#include "imaging/resampler.h"

using namespace quorel;

namespace {

const TDibGraphic& Picture() {
  static TDibGraphic image;
  if (image.IsEmpty()) {
    image.NewImage(3840, 2160, ifTrueColor, nullptr, 96, 96);
    std::mt19937 rng(1);
    const size_t size = size_t(image.RowStride()) * size_t(image.GetHeight());
    for (size_t i = 0; i < size; ++i) image.Bits()[i] = uint8_t(rng());
  }
  return image;
}

// Range 0: 0 down, 1 up; range 1: 0 Lanczos3, 1 Hermite; range 2: threads (0 = all).
void BM_Resample(benchmark::State& state) {
  const bool up = state.range(0) == 1;
  const bool lanczos = state.range(1) == 0;
  const int threads = static_cast<int>(state.range(2));
  const TDibGraphic& source = Picture();
  TDibGraphic dest;
  dest.NewImage(up ? 5760 : 960, up ? 3240 : 540, ifTrueColor, nullptr, 96, 96);
  for (auto _ : state) {
    ResampleFiltered(source, dest, lanczos ? Lanczos3Filter : HermiteFilter, lanczos ? 3.0f : 1.0f, nullptr, threads);
    benchmark::DoNotOptimize(dest.Bits());
  }
  state.SetLabel(std::string(lanczos ? "Lanczos3 " : "Hermite ") + (up ? "up 1.5x" : "down to 960x540") +
                 (threads == 1 ? ", 1 thread" : ", all threads"));
}

// Ranges 0 and 1: the destination's width and height.
void BM_ThumbShrink(benchmark::State& state) {
  const TDibGraphic* source = bench::InputPicture(state, "screen_1080");
  if (!source) return;
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  TDibGraphic dest;
  dest.NewImage(width, height, ifTrueColor, nullptr, 96, 96);
  for (auto _ : state) {
    ResampleFiltered(*source, dest, HermiteFilter, 1.0f, nullptr, 1);
    benchmark::DoNotOptimize(dest.Bits());
  }
  state.SetLabel("Hermite 1920x1080 to " + std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace

BENCHMARK(BM_ThumbShrink)->Args({120, 90})->Args({160, 120})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
