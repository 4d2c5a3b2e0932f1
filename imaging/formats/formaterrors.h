#pragma once
// The format classes' exception classes, and the rule by which readers and writers treat a stream that
// is not at position 0.
#include <cstdint>
#include <functional>

#include "framework/exceptions.h"
#include "framework/streams.h"

namespace quorel {

QUOREL_EXCEPTION(ETiffError, Exception);
QUOREL_EXCEPTION(EJpegError, Exception);
QUOREL_EXCEPTION(EPNGError, Exception);
QUOREL_EXCEPTION(ECodecError, Exception);
QUOREL_EXCEPTION(ETgaError, Exception);
QUOREL_EXCEPTION(EDcxError, Exception);

// Writers refuse a picture without pixels before they write anything, each with its own exception class
// and this text.
inline constexpr const char* kImageIsEmpty = "The image is empty";

// Readers: a stream not at position 0 has its rest (Size - Position bytes) copied into a memory stream,
// which the codec then reads from its start; a stream at 0 is read directly.
void ReadFromStart(TStream& stream, const std::function<void(TStream&)>& read);
// Writers: a stream not at position 0 receives the output through a memory stream, copied in at the
// stream's position afterwards; a stream at 0 is written directly.
void WriteFromStart(TStream& stream, const std::function<void(TStream&)>& write);

// A resolution read from a file as dots per inch for NewImage: rounded (halves to even), and 0 (the
// screen's resolution) when the result is outside 1..65535 or not a number.
uint16_t FileDpi(double dotsPerInch);

}  // namespace quorel
