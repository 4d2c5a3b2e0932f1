// The editor's undo step beside the change it keeps: a negative of the 3840x2160 photo written into a
// new picture alone, and the same with the old picture moved into a full five-step undo store (which
// then drops its oldest step). Dropping a step on pictures of two sizes shows it moves pointers only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/bench_inputs.h"
#include "editor/core/editstate.h"
#include "imaging/transforms.h"

namespace quorel {
namespace {

std::unique_ptr<TDibGraphic> CopyOf(const TDibGraphic& source) {
  auto copy = std::make_unique<TDibGraphic>();
  copy->Assign(&source);
  return copy;
}

// The picture the negative reads: the photo input, or a made picture of the same size when unset.
std::unique_ptr<TDibGraphic> Photo(benchmark::State& state) {
  if (const char* inputs = std::getenv("QUOREL_BENCH_INPUTS"); inputs && *inputs) {
    const TDibGraphic* input = bench::InputPicture(state, "photo_4k");
    return input ? CopyOf(*input) : nullptr;
  }
  auto p = std::make_unique<TDibGraphic>();
  p->NewImage(3840, 2160, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < p->Height(); ++y)
    for (int x = 0; x < p->Width() * 3; ++x) p->ScanLine(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
  return p;
}

void NegativeAlone(benchmark::State& state) {
  std::unique_ptr<TDibGraphic> picture = Photo(state);
  if (!picture) return;
  for (auto _ : state) {
    auto next = std::make_unique<TDibGraphic>();
    TNegativeTransform().ApplyOnDest(*picture, *next);
    std::swap(picture, next);  // the old picture is freed here, as the undo store frees its oldest step
    benchmark::DoNotOptimize(picture->Bits());
  }
}
BENCHMARK(NegativeAlone)->Name("EditorUndo/NegativeAlone")->Unit(benchmark::kMillisecond);

void NegativeWithUndoStep(benchmark::State& state) {
  std::unique_ptr<TDibGraphic> picture = Photo(state);
  if (!picture) return;
  TUndoStore store;
  for (int i = 0; i < TUndoStore::kUndoSteps; ++i) store.Push(CopyOf(*picture));
  std::unique_ptr<TDibGraphic> spare;
  for (auto _ : state) {
    // As the editor does: the step the full store dropped last receives the next result.
    std::unique_ptr<TDibGraphic> next = spare ? std::move(spare) : std::make_unique<TDibGraphic>();
    TNegativeTransform().ApplyOnDest(*picture, *next);
    std::swap(picture, next);
    spare = store.Push(std::move(next));
    benchmark::DoNotOptimize(picture->Bits());
  }
}
BENCHMARK(NegativeWithUndoStep)->Name("EditorUndo/NegativeWithUndoStep")->Unit(benchmark::kMillisecond);

// A full store takes a step and hands back its oldest, which goes in again next time.
void DropStep(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  TUndoStore store;
  for (int i = 0; i < TUndoStore::kUndoSteps; ++i) {
    auto p = std::make_unique<TDibGraphic>();
    p->NewImage(width, height, ifTrueColor, nullptr, 0, 0);
    store.Push(std::move(p));
  }
  auto spare = std::make_unique<TDibGraphic>();
  spare->NewImage(width, height, ifTrueColor, nullptr, 0, 0);
  for (auto _ : state) {
    spare = store.Push(std::move(spare));
    benchmark::DoNotOptimize(spare.get());
  }
}
BENCHMARK(DropStep)->Name("EditorUndo/DropStep")->Args({64, 48})->Args({3840, 2160});

}  // namespace
}  // namespace quorel
