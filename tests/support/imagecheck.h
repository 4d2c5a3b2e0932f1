#pragma once
// Small checks shared by the image tests: an image's real colours, the exception a call raises, and a
// stream that fills up as a full disk does. Header-only: the framework tests link without the image
// library.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"

namespace quorel {

// Every pixel's real colour, top row first, as R, G, B.
inline std::vector<uint8_t> RgbOf(const TDibGraphic& image) {
  std::vector<uint8_t> out, bgr(size_t(image.Width()) * 3);
  for (int y = 0; y < image.Height(); ++y) {
    ReadRowBgr(image, y, bgr.data());
    for (int x = 0; x < image.Width(); ++x) out.insert(out.end(), {bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]});
  }
  return out;
}

// "<class name>: <message>" of the exception F raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "no error";
}

// A memory stream that takes only Limit bytes in all, as a full disk does.
class TFullDiskStream : public TMemoryStream {
public:
  explicit TFullDiskStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, limit_ - Position())));
  }

private:
  int64_t limit_;
};

}  // namespace quorel
