#pragma once
// libpng on the program's streams. A TPngStream owns one libpng read or write structure and its info
// structure, reads or writes them through a TStream and frees them on every path.
//
// libpng reports errors by calling back and never returning. The error callback keeps libpng's message
// and jumps back (longjmp) to the frame in Call, which then raises EPNGError with it: no C++ exception
// ever passes through libpng's frames. A short read ("Read Error"), a short write ("Write Error") or a
// stream that raises (its own message) is such an error too. Warnings go to the warning sink and the
// work goes on.
#include <png.h>

#include <functional>
#include <string>
#include <type_traits>

#include "framework/streams.h"
#include "imaging/formats/formaterrors.h"

namespace quorel {

using TPngWarningSink = std::function<void(const std::string& message)>;

class TPngStream {
public:
  enum TDirection { pdRead, pdWrite };

  // Creates the structures with this libpng's own version (a mismatch is refused by libpng). Raises
  // EPNGError "png_create_read_struct failed", "png_create_write_struct failed" or
  // "png_create_info_struct failed".
  TPngStream(TDirection direction, TStream& stream, TPngWarningSink warning);
  ~TPngStream();
  TPngStream(const TPngStream&) = delete;
  TPngStream& operator=(const TPngStream&) = delete;

  png_structp Png() const { return png_; }
  png_infop Info() const { return info_; }

  // Runs Body, which calls libpng; an error in it raises EPNGError with libpng's message. Body must not
  // hold objects with destructors while it calls libpng (the jump back skips them) and must not throw.
  template <class F>
  void Call(F&& body) {
    using Body = std::remove_reference_t<F>;
    if (!Protected([](void* p) { (*static_cast<Body*>(p))(); }, &body)) throw EPNGError(error_);
  }

private:
  bool Protected(void (*body)(void*), void* arg);
  static void OnError(png_structp png, png_const_charp message);
  static void OnWarning(png_structp png, png_const_charp message);
  static void ReadData(png_structp png, png_bytep data, size_t length);
  static void WriteData(png_structp png, png_bytep data, size_t length);
  static void Flush(png_structp) {}
  // Reads or writes exactly Length bytes; false with the reason in ioError_ otherwise.
  bool Transfer(png_bytep data, size_t length) noexcept;

  TDirection direction_;
  TStream& stream_;
  TPngWarningSink warning_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::string error_;
  std::string ioError_;
};

}  // namespace quorel
