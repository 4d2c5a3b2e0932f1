// The image library's codecs and transforms on the shared inputs (see bench_inputs.h), one thread, each
// the same work as a row of bench/peers/library.py does with Pillow:
//   Decode/<FORMAT>/<input>   a file's bytes in memory read into a picture
//   Encode/<FORMAT>/<input>   the input picture written into a memory stream (PNG: in one band, so on one
//                             thread, as the peer writes)
//   PngSave/<input>/<plain|interlaced>/<all|one_band>
//                             the input picture written as a capture is (zlib level 5), its image data
//                             compressed on every processor or in one band; wall time
//   Transform/<name>          a transform of the 1920x1080 screenshot picture
//   GifSave/<reduction>/<input>, Resize/<filter>/<direction>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "bench/bench_inputs.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/formats/pcxgraphic.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/formats/tgagraphic.h"
#include "imaging/formats/tiffgraphic.h"
#include "imaging/resampler.h"
#include "imaging/transforms.h"

using namespace quorel;
using namespace quorel::bench;

namespace {

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); })
      ->Unit(benchmark::kMillisecond);
}

// Reads File with a new object of class T per iteration.
template <class T>
void Decode(benchmark::State& state, const std::string& file) {
  const std::vector<uint8_t>* bytes = InputBytes(state, file);
  if (!bytes) return;
  TMemoryStream stream(bytes->data(), bytes->size());
  for (auto _ : state) {
    stream.SetPosition(0);
    T picture;
    picture.LoadFromStream(stream);
    benchmark::DoNotOptimize(picture.Bits());
  }
}

// A GIF's first frame as a picture, as a .gif is opened: the file read, then its first frame drawn.
void DecodeGif(benchmark::State& state, const std::string& file) {
  const std::vector<uint8_t>* bytes = InputBytes(state, file);
  if (!bytes) return;
  TMemoryStream stream(bytes->data(), bytes->size());
  for (auto _ : state) {
    stream.SetPosition(0);
    TGIFImage gif;
    gif.LoadFromStream(stream);
    TDibGraphic picture;
    picture.Assign(&gif);
    benchmark::DoNotOptimize(picture.Bits());
  }
}

// Writes the input picture with an object of class T, set up by Setup.
template <class T>
void Encode(benchmark::State& state, const std::string& input, const std::function<void(T&)>& setup = {}) {
  const TDibGraphic* source = InputPicture(state, input);
  if (!source) return;
  T writer;
  writer.Assign(source);
  if (setup) setup(writer);
  for (auto _ : state) {
    TMemoryStream out;
    writer.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
}

// Writes the input picture as PNG with the image data in Bands bands (0: as many as the writer chooses).
void PngSave(benchmark::State& state, const std::string& input, int bands, const std::function<void(TPngGraphic&)>& setup) {
  const TDibGraphic* source = InputPicture(state, input);
  if (!source) return;
  TPngGraphic writer;
  writer.Assign(source);
  setup(writer);
  for (auto _ : state) {
    TMemoryStream out;
    writer.SaveToStreamInBands(out, bands);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void Transform(benchmark::State& state, TImageTransform& transform, const std::string& input) {
  const TDibGraphic* source = InputPicture(state, input);
  if (!source) return;
  TDibGraphic dest;
  for (auto _ : state) {
    transform.ApplyOnDest(*source, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
}

void GifSave(benchmark::State& state, TGIFColorReduction reduction, const std::string& input) {
  const TDibGraphic* source = InputPicture(state, input);
  if (!source) return;
  for (auto _ : state) {
    TGIFImage gif;
    gif.ColorReduction = reduction;
    gif.DitherMode = gdNearest;
    gif.Assign(source);
    TMemoryStream out;
    gif.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
}

void Resize(benchmark::State& state, bool up) {
  const TDibGraphic* source = InputPicture(state, "photo_4k");
  if (!source) return;
  TDibGraphic dest;
  dest.NewImage(up ? 5760 : 960, up ? 3240 : 540, ifTrueColor, nullptr, 96, 96);
  for (auto _ : state) {
    ResampleFiltered(*source, dest, Lanczos3Filter, 3.0f, nullptr, 1);
    benchmark::DoNotOptimize(dest.Bits());
  }
}

// Transform/<Name>: a transform of class T with its default settings.
template <class T>
void RegisterTransform(const std::string& name, const std::string& input) {
  Register("Transform/" + name, [input](auto& s) {
    T t;
    Transform(s, t, input);
  });
}

int RegisterAll() {
  for (const std::string input : {"photo_4k", "screen_1080"}) {
    Register("Decode/BMP/" + input, [input](auto& s) { Decode<TBitmapGraphic>(s, input + ".bmp"); });
    Register("Decode/TIFF/" + input, [input](auto& s) { Decode<TTiffGraphic>(s, input + ".tif"); });
    Register("Decode/PCX/" + input, [input](auto& s) { Decode<TPcxGraphic>(s, input + ".pcx"); });
    Register("Decode/TGA/" + input, [input](auto& s) { Decode<TTgaGraphic>(s, input + ".tga"); });
    Register("Decode/JPEG/" + input, [input](auto& s) { Decode<TJpegGraphic>(s, input + ".jpg"); });
    Register("Decode/PNG/" + input, [input](auto& s) { Decode<TPngGraphic>(s, input + ".png"); });
    Register("Decode/GIF/" + input, [input](auto& s) { DecodeGif(s, input + ".gif"); });

    Register("Encode/BMP/" + input, [input](auto& s) { Encode<TBitmapGraphic>(s, input); });
    Register("Encode/TIFF/" + input, [input](auto& s) {
      Encode<TTiffGraphic>(s, input, [](TTiffGraphic& t) { t.SetCompression(tcNone); });
    });
    Register("Encode/PCX/" + input, [input](auto& s) { Encode<TPcxGraphic>(s, input); });
    Register("Encode/TGA/" + input, [input](auto& s) { Encode<TTgaGraphic>(s, input); });
    Register("Encode/JPEG/" + input, [input](auto& s) {
      Encode<TJpegGraphic>(s, input, [](TJpegGraphic& j) { j.Quality = 90; });
    });
    // zlib's default level, not interlaced, one thread: the settings of the peer's PNG writer.
    Register("Encode/PNG/" + input, [input](auto& s) {
      PngSave(s, input, 1, [](TPngGraphic& p) {
        p.CompressionLevel = 255;
        p.Interlaced = false;
      });
    });
    for (bool interlaced : {false, true})
      for (int bands : {0, 1}) {
        const std::string name = "PngSave/" + input + (interlaced ? "/interlaced" : "/plain") + (bands ? "/one_band" : "/all");
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
          PngSave(s, input, bands, [interlaced](TPngGraphic& p) { p.Interlaced = interlaced; });
        })->Unit(benchmark::kMillisecond)->UseRealTime();
      }

    Register("GifSave/WebSafe/" + input, [input](auto& s) { GifSave(s, grWebSafe216, input); });
    Register("GifSave/Octree/" + input, [input](auto& s) { GifSave(s, grOctree, input); });
  }

  const std::string screen = "screen_1080";
  for (int angle : {90, 180, 270, 30}) {
    Register("Transform/Rotate" + std::to_string(angle), [angle, screen](auto& s) {
      TRotateTransform t;
      t.Angle = angle;
      Transform(s, t, screen);
    });
  }
  RegisterTransform<TFlipHorizontalTransform>("FlipHorizontal", screen);
  RegisterTransform<TFlipVerticalTransform>("FlipVertical", screen);
  RegisterTransform<TConvertToGrayTransform>("Grey", screen);
  RegisterTransform<TSharpenTransform>("Sharpen", screen);
  RegisterTransform<TSmoothTransform>("Smooth", screen);
  RegisterTransform<TEmbossTransform>("Emboss", screen);
  Register("Resize/Lanczos3/down", [](auto& s) { Resize(s, false); });
  Register("Resize/Lanczos3/up", [](auto& s) { Resize(s, true); });
  return 0;
}

const int registered = RegisterAll();

}  // namespace
