// GIF pixel data: the LZW and run-length encoders and the LZW decoder on a 1024 x 768 frame of 256
// colours, photo-like (short runs) and flat (long runs).
#include <benchmark/benchmark.h>

#include <random>

#include "imaging/formats/gifimage.h"

using namespace quorel;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Builds each test frame on first request and keeps it in a static, so every later run reuses the
// same pixels; slot 1 holds the flat frame, slot 0 the photo-like one.
TGIFImage& Picture(bool flat) {
  static TGIFImage images[2];
  TGIFImage& gif = images[flat ? 1 : 0];
  if (gif.Images.Count() == 0) {
    // A fixed seed per frame makes both frames the same from run to run.
    std::mt19937 rng(flat ? 2 : 1);
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    for (int i = 0; i < 256; ++i) frame->ColorMap.Add(rng() & 0xFFFFFF);
    frame->SetBounds(0, 0, kWidth, kHeight);
    uint8_t* p = frame->Data();
    // Flat pixels step by 7 per 200-column or 150-row block, e.g. (450, 320) gives (2 + 2) * 7 =
    // 28; photo pixels follow a diagonal ramp plus 0 to 3 of noise.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        *p++ = flat ? static_cast<uint8_t>((x / 200 + y / 150) * 7) : static_cast<uint8_t>((x + y) / 3 + rng() % 4);
    gif.Add(std::move(frame));
  }
  return gif;
}

void BM_GIFEncode(benchmark::State& state) {
  TGIFImage& gif = Picture(state.range(1) != 0);
  // Sets Compression on the shared static image, so it stays as the last run left it.
  gif.Compression = state.range(0) == 0 ? gcLZW : gcRLE;
  for (auto _ : state) {
    TMemoryStream out;
    gif.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GIFEncode)->ArgNames({"rle", "flat"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_GIFDecode(benchmark::State& state) {
  TGIFImage& gif = Picture(state.range(0) != 0);
  // Decode reads an LZW file, whatever an encode run left Compression at.
  gif.Compression = gcLZW;
  TMemoryStream file;
  gif.SaveToStream(file);
  for (auto _ : state) {
    // Each load leaves the stream at its end, so it is rewound before the next read.
    file.SetPosition(0);
    TGIFImage back;
    back.LoadFromStream(file);
    benchmark::DoNotOptimize(back.Images[0]->Data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GIFDecode)->ArgName("flat")->Arg(0)->Arg(1);

}  // namespace
