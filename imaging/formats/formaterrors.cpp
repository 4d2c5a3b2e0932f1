#include "imaging/formats/formaterrors.h"

namespace quorel {

void ReadFromStart(TStream& stream, const std::function<void(TStream&)>& read) {
  const int64_t pos = stream.Position();
  if (pos == 0) {
    read(stream);
    return;
  }
  TMemoryStream rest;
  const int64_t size = stream.Size();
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
  if (out.Size() > 0) stream.CopyFrom(out, out.Size());
}

}  // namespace quorel
