// Each image transform on a 1920x1080 true-colour picture (the anti-alias on a black-and-white one).
#include <benchmark/benchmark.h>

#include <random>

#include "imaging/transforms.h"

using namespace quorel;

namespace {

// One cached picture per format, indexed by the format's value. The first call for a format fills
// every byte of its rows, padding included, from a generator seeded with 1, so every run and every
// row sees the same pixels.
const TDibGraphic& Picture(TImageFormat format) {
  static TDibGraphic images[6];
  TDibGraphic& image = images[format];
  if (image.IsEmpty()) {
    image.NewImage(1920, 1080, format, nullptr, 96, 96);
    std::mt19937 rng(1);
    const size_t size = size_t(image.RowStride()) * size_t(image.GetHeight());
    for (size_t i = 0; i < size; ++i) image.Bits()[i] = uint8_t(rng());
  }
  return image;
}

// dest lives outside the loop, so every iteration writes into the same destination object.
void Run(benchmark::State& state, TImageTransform& transform, TImageFormat format = ifTrueColor) {
  const TDibGraphic& source = Picture(format);
  TDibGraphic dest;
  for (auto _ : state) {
    transform.ApplyOnDest(source, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
  // Items are source pixels, e.g. 1920 * 1080 = 2,073,600 per iteration, so the rate is comparable
  // across transforms whatever size each one's output has.
  state.SetItemsProcessed(state.iterations() * int64_t(source.GetWidth()) * source.GetHeight());
}

// A transform with its default settings.
template <class T>
void BM_Transform(benchmark::State& state) {
  T t;
  Run(state, t);
}

void BM_Rotate(benchmark::State& state) {
  TRotateTransform t;
  // The row's argument is copied into Angle unchanged; the registered rows are 90, 180, 270 and
  // 30.
  t.Angle = double(state.range(0));
  Run(state, t);
}
void BM_Crop(benchmark::State& state) {
  TCropTransform t;
  // With 100 on every side, the kept area is 1720 x 880, but the items still count the full
  // source.
  t.TopMargin = t.LeftMargin = t.BottomMargin = t.RightMargin = 100;
  Run(state, t);
}
void BM_AntiAlias(benchmark::State& state) {
  TAntiAliasTransform t;
  // The black-and-white source is filled with the same seeded random bytes as the others.
  Run(state, t, ifBlackWhite);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Transform, TConvertToGrayTransform)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TNegativeTransform)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TFlipHorizontalTransform)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TFlipVerticalTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate)->Arg(90)->Arg(180)->Arg(270)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TSharpenTransform)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TSmoothTransform)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Transform, TEmbossTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiAlias)->Unit(benchmark::kMillisecond);
