// One preview step of the effects dialog on the 1920x1080 screenshot input (see bench_inputs.h), one
// thread: the fresh true-colour copy of the picture and the effect over the whole of it, as each move of
// the dialog's bar costs. bench/peers/effects.py sets each beside a Pillow call of the same size:
//   Effects/<effect>[/<sub-mode>]/<position>
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_inputs.h"
#include "editor/core/adjustmodel.h"

using namespace quorel;
using namespace quorel::bench;

namespace {

struct TStep {
  const char* name;
  TAdjustEffect effect;
  int sub;
  int position;
  int intensity = 50;
};

// Positions in the middle of each bar (the colour bands with a band of 30 .. 60).
const TStep kSteps[] = {
    {"Brightness", TAdjustEffect::Brightness, 0, 80},   {"Contrast", TAdjustEffect::Contrast, 0, 80},
    {"Saturation", TAdjustEffect::Saturation, 0, 80},   {"Mosaic", TAdjustEffect::Mosaic, 0, 10},
    {"FishEye", TAdjustEffect::FishEye, 0, 50},         {"SplitBlur", TAdjustEffect::SplitBlur, 0, 10},
    {"ColorNoise", TAdjustEffect::ColorNoise, 0, 50},   {"MonoNoise", TAdjustEffect::MonoNoise, 0, 50},
    {"Red", TAdjustEffect::Red, 0, 60, 30},             {"Squeeze", TAdjustEffect::Squeeze, 4, 50},
    {"Split", TAdjustEffect::Split, 1, 50},             {"RippleTooth", TAdjustEffect::RippleTooth, 0, 20},
    {"RippleRandom", TAdjustEffect::RippleRandom, 0, 20}, {"TileNormal", TAdjustEffect::TileNormal, 0, 50},
    {"TileOverlap", TAdjustEffect::TileOverlap, 0, 50}, {"Posterize", TAdjustEffect::Posterize, 0, 30},
    {"Solarize", TAdjustEffect::Solarize, 0, 50},
};

void Step(benchmark::State& state, const TStep& step) {
  const TDibGraphic* screen = InputPicture(state, "screen_1080");
  if (!screen) return;
  TAdjustModel model(*screen, step.effect, step.sub, 1);
  for (auto _ : state) {
    model.Apply(step.position, step.intensity);
    benchmark::DoNotOptimize(model.Preview().Bits());
  }
}

int RegisterAll() {
  for (const TStep& step : kSteps) {
    std::string name = std::string("Effects/") + step.name;
    if (step.sub) name += "/" + std::to_string(step.sub);
    name += "/" + std::to_string(step.position);
    benchmark::RegisterBenchmark(name.c_str(), [&step](benchmark::State& state) { Step(state, step); })
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int registered = RegisterAll();

}  // namespace
