// The X11 desktop layer on a private 1920x1080x24 Xvfb: a whole-screen grab with conversion to the
// image model's blue-green-red rows, through MIT-SHM and through plain GetImage, beside the floor of
// copying the 8 MB frame once in memory (counter x_copy: grab time / copy time, measured in the same run);
// and the time from a made Print press to the hotkey callback. Wall-clock times: the X server does half
// the work. Goals: an SHM grab under 10 ms, press to callback under 2 ms.
#ifdef QUOREL_HAVE_X11
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/keys.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/x11input.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11session.h"
#include "support/xserver.h"

using namespace quorel;
using namespace quorel::platform;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

// One display, one Qt core application and one session for every row of the run.
struct Display {
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<TXServer> server;
  std::unique_ptr<X11Session> session;
  Display() {
    static int argc = 1;
    static char arg0[] = "quorel_bench";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    server = std::make_unique<TXServer>(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
    if (server->Running()) session = X11Session::Open(server->Display());
  }
};

Display& TheDisplay() {
  static Display d;
  return d;
}

// The median time of copying the 32-bit frame once.
double CopySeconds() {
  static const double seconds = [] {
    std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
    std::vector<double> t;
    for (int i = 0; i < 15; ++i) {
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(b.data(), a.data(), kFrameBytes);
      benchmark::DoNotOptimize(b.data());
      t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(t.begin(), t.begin() + 7, t.end());
    return t[7];
  }();
  return seconds;
}

void BM_FrameCopy8MB(benchmark::State& state) {
  std::vector<uint8_t> a(kFrameBytes, 1), b(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kFrameBytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_FrameCopy8MB)->UseRealTime()->Unit(benchmark::kMillisecond);

// Range 0: 1 through MIT-SHM, 0 plain GetImage.
void BM_ScreenGrab(benchmark::State& state) {
  Display& d = TheDisplay();
  if (!d.session) {
    state.SkipWithError("no Xvfb");
    return;
  }
  X11ScreenGrabber grabber(*d.session);
  grabber.SetUseShm(state.range(0) == 1);
  std::vector<uint8_t> bgr(size_t(kWidth) * kHeight * 3);
  const PixelTarget target{bgr.data(), kWidth * 3, kWidth, kHeight};
  const Rect screen{0, 0, kWidth, kHeight};
  const double floor = CopySeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!grabber.Grab(screen, false, target)) {
      state.SkipWithError("grab failed");
      return;
    }
    benchmark::DoNotOptimize(bgr.data());
  }
  const double perGrab = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["x_copy"] = perGrab / floor;
  state.SetLabel(state.range(0) == 1 ? "MIT-SHM" : "GetImage");
}
BENCHMARK(BM_ScreenGrab)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HotkeyPressToCallback(benchmark::State& state) {
  Display& d = TheDisplay();
  if (!d.session) {
    state.SkipWithError("no Xvfb");
    return;
  }
  X11Hotkeys hotkeys(*d.session);
  X11InputInjector input(*d.session);
  int fired = 0;
  hotkeys.OnHotkey = [&](int) { ++fired; };
  if (hotkeys.Register(101, 0, kKeyPrint) != HotkeyResult::Ok || !input.Available()) {
    state.SkipWithError("no Print hotkey or no XTEST");
    return;
  }
  for (auto _ : state) {
    const int before = fired;
    const auto start = std::chrono::steady_clock::now();
    input.Key(kKeyPrint, true);
    input.Key(kKeyPrint, false);
    while (fired == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Let the held-key check see the release before the next press (not timed).
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    while (std::chrono::steady_clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}
BENCHMARK(BM_HotkeyPressToCallback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
#endif
