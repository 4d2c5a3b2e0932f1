#pragma once
// The shared benchmark inputs: files that bench/peer_runner.py writes with Pillow into the folder named by
// QUOREL_BENCH_INPUTS, so that our rows and the peer's work on the same bytes and pixels.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/streams.h"
#include "imaging/formats/bmpgraphic.h"

namespace quorel::bench {

// The bytes of input file Name ("photo_4k.tif"), read once; nullptr, with the benchmark skipped with a
// message, when the folder is not set or the file is missing.
inline const std::vector<uint8_t>* InputBytes(benchmark::State& state, const std::string& name) {
  static std::map<std::string, std::vector<uint8_t>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return &it->second;
  const char* folder = std::getenv("QUOREL_BENCH_INPUTS");
  if (!folder || !*folder) {
    state.SkipWithError("QUOREL_BENCH_INPUTS is not set: run bench/peer_runner.py, which writes the inputs");
    return nullptr;
  }
  try {
    return &cache.emplace(name, ReadWholeFile(std::string(folder) + "/" + name)).first->second;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return nullptr;
  }
}

// The picture of input Name ("photo_4k" or "screen_1080"), decoded once from its BMP file.
inline const TDibGraphic* InputPicture(benchmark::State& state, const std::string& name) {
  static std::map<std::string, std::unique_ptr<TBitmapGraphic>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second.get();
  const std::vector<uint8_t>* bytes = InputBytes(state, name + ".bmp");
  if (!bytes) return nullptr;
  auto picture = std::make_unique<TBitmapGraphic>();
  TMemoryStream stream(bytes->data(), bytes->size());
  picture->LoadFromStream(stream);
  return cache.emplace(name, std::move(picture)).first->second.get();
}

}  // namespace quorel::bench
