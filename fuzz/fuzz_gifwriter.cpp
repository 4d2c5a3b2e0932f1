// The GIF writer on every picture the reader makes of hostile input: each frame is written with LZW
// and with run-length codes, and what was written reads back to the same frames with no warning the
// first reading did not give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/streams.h"
#include "gif_fuzzing.h"
#include "imaging/formats/gifimage.h"

using namespace quorel;

namespace {

struct TRead {
  std::set<std::string> warnings;
  std::vector<std::vector<uint8_t>> frames;
};

// Loads Stream into Gif, recording its warnings; false when the reader refused it.
bool Read(TGIFImage& gif, TStream& stream, TRead& read) {
  gif.OnWarning = [&read](const TPersistent*, TGIFSeverity, const std::string& message) {
    read.warnings.insert(message);
  };
  try {
    gif.LoadFromStream(stream);
  } catch (const Exception&) {
    return false;
  }
  gif.OnWarning = nullptr;
  read.frames = FramePixels(gif);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LimitGIFSizes();
  TGIFImage gif;
  TRead first;
  TMemoryStream in(data, size);
  if (!Read(gif, in, first)) return 0;
  for (TGIFCompression compression : {gcLZW, gcRLE}) {
    gif.Compression = compression;
    TMemoryStream out;
    try {
      gif.SaveToStream(out);
    } catch (const Exception&) {
      return 0;  // pixels beyond their colour table, or no pixels at all
    }
    out.SetPosition(0);
    TGIFImage again;
    TRead second;
    if (!Read(again, out, second)) std::abort();
    if (second.frames != first.frames) std::abort();
    for (const std::string& warning : second.warnings)
      if (!first.warnings.count(warning)) {
        std::fprintf(stderr, "written with %s, read back with a new warning: %s\n", compression == gcLZW ? "LZW" : "RLE",
                     warning.c_str());
        std::abort();
      }
  }
  return 0;
}
