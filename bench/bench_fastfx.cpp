// The editor's fast-bitmap work on the shared 1920x1080 screenshot (see bench_inputs.h), one thread, each
// the same size of work as a row of bench/peers/fastfx.py does with Pillow:
//   FastFX/RotateClip30, FastFX/WaveWrap      a whole preview of the rotation and wave dialogs
//   FastFX/Blur                               the editor's blur (radius 1)
//   FastFX/FastResize/<size>, FastFX/FastBilinear/<size>
//   FastFX/BmpLoad, FastFX/BmpSave            the BMP file in memory read and written
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/bench_inputs.h"
#include "editor/core/fastfiles.h"
#include "editor/core/fastfx.h"
#include "editor/core/fastsize.h"

using namespace quorel;
using namespace quorel::bench;

namespace {

// The screenshot as a 24-bit fast bitmap, read once.
const TFastDIB* Screen(benchmark::State& state) {
  static TFastDIB screen;
  if (screen.Empty()) {
    const std::vector<uint8_t>* bytes = InputBytes(state, "screen_1080.bmp");
    if (!bytes) return nullptr;
    LoadFromMemory(screen, bytes->data(), bytes->size());
  }
  return &screen;
}

// Runs Step on the screenshot and a destination of W x H (0: the screenshot's size).
void WithScreen(benchmark::State& state, int w, int h,
                const std::function<void(const TFastDIB&, TFastDIB&)>& step) {
  const TFastDIB* screen = Screen(state);
  if (!screen) return;
  TFastDIB dst;
  dst.SetSize(w ? w : screen->Width(), h ? h : screen->AbsHeight(), screen->BitFormat(), screen->Bpp());
  for (auto _ : state) {
    step(*screen, dst);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(("FastFX/" + name).c_str(), [fn](benchmark::State& state) { fn(state); })
      ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  Register("RotateClip30", [](benchmark::State& s) {
    WithScreen(s, 0, 0, [](const TFastDIB& a, TFastDIB& b) { RotateClip(a, b, a.Width() / 2, 30.0L, a.AbsHeight() / 2); });
  });
  Register("WaveWrap", [](benchmark::State& s) {
    WithScreen(s, 0, 0, [](const TFastDIB& a, TFastDIB& b) { WaveWrap(a, b, 20.0L, 15.0L, 10.0L); });
  });
  Register("Blur", [](benchmark::State& s) {
    WithScreen(s, 0, 0, [](const TFastDIB&, TFastDIB& b) { BlurFastDIB(b, 1); });
  });
  for (auto [w, h] : {std::pair{2880, 1620}, {960, 540}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    Register("FastResize/" + size, [w, h](benchmark::State& s) { WithScreen(s, w, h, FastResize); });
    Register("FastBilinear/" + size, [w, h](benchmark::State& s) { WithScreen(s, w, h, FastBilinear); });
  }
  Register("BmpLoad", [](benchmark::State& s) {
    const std::vector<uint8_t>* bytes = InputBytes(s, "screen_1080.bmp");
    if (!bytes) return;
    for (auto _ : s) {
      TFastDIB dib;
      LoadFromMemory(dib, bytes->data(), bytes->size());
      benchmark::DoNotOptimize(dib.Bits());
    }
  });
  Register("BmpSave", [](benchmark::State& s) {
    const TFastDIB* screen = Screen(s);
    if (!screen) return;
    for (auto _ : s) {
      TMemoryStream out;
      SaveToStream(*screen, out);
      benchmark::DoNotOptimize(out.Memory());
    }
  });
  return true;
}();

}  // namespace
