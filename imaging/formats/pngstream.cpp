/*
 * Implements TPngStream. It creates the libpng read or write structure and the info structure,
 * with itself as the error and I/O pointer. libpng's reads and writes go to the TStream through
 * Transfer, and stream failures become png_error calls. Each libpng error message is stored and
 * followed by a longjmp back to Protected, whose false result makes Call throw.
 */
#include "imaging/formats/pngstream.h"

#include <csetjmp>
#include <exception>

namespace quorel {
namespace {

// Called from libpng callbacks, so it must not throw; a failed allocation leaves the text empty
// instead.
void SetText(std::string& target, const char* text) noexcept {
  try {
    target = text ? text : "";
  } catch (...) {
    target.clear();
  }
}

}  // namespace

TPngStream::TPngStream(TDirection direction, TStream& stream, TPngWarningSink warning)
    : direction_(direction), stream_(stream), warning_(std::move(warning)) {
  if (direction_ == pdRead) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (!png_) throw EPNGError("png_create_read_struct failed");
  } else {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
    if (!png_) throw EPNGError("png_create_write_struct failed");
  }
  info_ = png_create_info_struct(png_);
  if (!info_) {
    // The destructor will not run for a throwing constructor, so the read or write structure is
    // freed here first.
    if (direction_ == pdRead) png_destroy_read_struct(&png_, nullptr, nullptr);
    else png_destroy_write_struct(&png_, nullptr);
    throw EPNGError("png_create_info_struct failed");
  }
  if (direction_ == pdRead) png_set_read_fn(png_, this, ReadData);
  else png_set_write_fn(png_, this, WriteData, Flush);
}

TPngStream::~TPngStream() {
  if (direction_ == pdRead) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  else png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
}

bool TPngStream::Protected(void (*body)(void*), void* arg) {
  // setjmp returns nonzero when OnError jumps back. Protected then returns false, and Call raises
  // EPNGError with error_.
  if (setjmp(png_jmpbuf(png_))) return false;
  body(arg);
  return true;
}

void TPngStream::OnError(png_structp png, png_const_charp message) {
  SetText(static_cast<TPngStream*>(png_get_error_ptr(png))->error_, message);
  // Does not return: control goes to the setjmp in Protected.
  png_longjmp(png, 1);
}

void TPngStream::OnWarning(png_structp png, png_const_charp message) {
  auto* self = static_cast<TPngStream*>(png_get_error_ptr(png));
  try {
    if (self->warning_) self->warning_(message ? message : "");
  } catch (...) {
    // A failing sink must not stop the picture; the warning is dropped.
  }
}

bool TPngStream::Transfer(png_bytep data, size_t length) noexcept {
  const auto count = static_cast<int64_t>(length);
  try {
    const bool reading = direction_ == pdRead;
    // Anything short of the full count counts as a failure.
    if ((reading ? stream_.Read(data, count) : stream_.Write(data, count)) == count) return true;
    SetText(ioError_, reading ? "Read Error" : "Write Error");
  } catch (const std::exception& e) {
    SetText(ioError_, e.what());
  } catch (...) {
    SetText(ioError_, direction_ == pdRead ? "Read Error" : "Write Error");
  }
  return false;
}

void TPngStream::ReadData(png_structp png, png_bytep data, size_t length) {
  auto* self = static_cast<TPngStream*>(png_get_io_ptr(png));
  // png_error hands ioError_ to OnError, which copies it into error_ before jumping, so the
  // stream's reason becomes the EPNGError message.
  if (!self->Transfer(data, length)) png_error(png, self->ioError_.c_str());
}

void TPngStream::WriteData(png_structp png, png_bytep data, size_t length) {
  auto* self = static_cast<TPngStream*>(png_get_io_ptr(png));
  if (!self->Transfer(data, length)) png_error(png, self->ioError_.c_str());
}

}  // namespace quorel
