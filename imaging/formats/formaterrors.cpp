/*
 * Runs a codec callback on a stream that starts at position 0, staging through a memory stream
 * when the real stream does not, and converts a file's dots-per-inch value to a 16-bit resolution.
 */
#include "imaging/formats/formaterrors.h"

#include <cmath>

namespace quorel {

void ReadFromStart(TStream& stream, const std::function<void(TStream&)>& read) {
  const int64_t pos = stream.Position();
  if (pos == 0) {
    read(stream);
    return;
  }
  TMemoryStream rest;
  const int64_t size = stream.Size();
  // When Size is not past Position, the callback reads an empty memory stream.
  if (size > pos) rest.CopyFrom(stream, size - pos);
  rest.SetPosition(0);
  read(rest);
}

void WriteFromStart(TStream& stream, const std::function<void(TStream&)>& write) {
  if (stream.Position() == 0) {
    write(stream);
    return;
  }
  TMemoryStream out;
  write(out);
  out.SetPosition(0);
  // Empty output leaves the target stream untouched.
  if (out.Size() > 0) stream.CopyFrom(out, out.Size());
}

uint16_t FileDpi(double dotsPerInch) {
  // Example: 72.5 becomes 72, and 0.4 becomes 0, which then yields 0.
  const double dpi = std::nearbyint(dotsPerInch);
  return dpi >= 1.0 && dpi <= 65535.0 ? static_cast<uint16_t>(dpi) : 0;  // NaN fails both tests
}

}  // namespace quorel
