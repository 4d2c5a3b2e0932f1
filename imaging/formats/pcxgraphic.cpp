#include "imaging/formats/pcxgraphic.h"

#include <vector>

#include "imaging/formats/formaterrors.h"
#include "imaging/formats/littleendian.h"
#include "imaging/formats/oscodec.h"
#include "imaging/registry.h"

namespace quorel {
namespace {

[[noreturn]] void HeaderNotValid() { throw EDcxError("The DCX file header is not valid"); }

// The page offsets of a DCX stream (offsets from its position 0), checked: the magic is right, a 0 entry
// ends the table within its 1024 entries after at least one page, and every page lies after the table
// and before the next page or the end of the stream.
std::vector<uint32_t> ReadPageTable(TStream& s) {
  const int64_t size = s.Size();
  uint8_t table[TDcxGraphic::kHeaderSize];
  s.SetPosition(0);
  const int64_t got = s.Read(table, sizeof table);
  if (got < 4 || GetLE32(table) != TDcxGraphic::kMagic) HeaderNotValid();
  std::vector<uint32_t> pages;
  for (int i = 0;; ++i) {
    if (4 + 4 * int64_t(i + 1) > got) HeaderNotValid();  // no 0 entry before the data ran out
    const uint32_t offset = GetLE32(table + 4 + 4 * i);
    if (offset == 0) break;
    if (i == TDcxGraphic::kMaxPages) HeaderNotValid();
    if (offset < TDcxGraphic::kHeaderSize || offset >= size || (!pages.empty() && offset <= pages.back()))
      HeaderNotValid();
    pages.push_back(offset);
  }
  if (pages.empty()) HeaderNotValid();
  return pages;
}

}  // namespace

// ---- TPcxGraphic ----

void TPcxGraphic::ReadImage(TStream& stream, int) {
  ReadFromStart(stream, [this](TStream& s) {
    uint8_t head[16] = {};
    s.Read(head, sizeof head);  // a short file fails in the codec
    s.SetPosition(0);
    CodecReadImage(s, *this, "File.pcx", "");
    SetXDpi(GetLE16(head + 12));
    SetYDpi(GetLE16(head + 14));
  });
}

void TPcxGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw ECodecError(kImageIsEmpty);
  const int64_t start = stream.Position();
  CodecWriteImage(stream, *this, "File.pcx");
  const int64_t end = stream.Position();
  uint8_t bytes[4];
  PutLE16(bytes, XDpi());
  PutLE16(bytes + 2, YDpi());
  stream.SetPosition(start + 12);
  stream.WriteBuffer(bytes, sizeof bytes);
  stream.SetPosition(end);
}

// ---- TDcxGraphic ----

int TDcxGraphic::GetImageCount(TStream& stream) {
  int count = 0;
  ReadFromStart(stream, [&](TStream& s) { count = static_cast<int>(ReadPageTable(s).size()); });
  return count;
}

void TDcxGraphic::ReadImage(TStream& stream, int imageIndex) {
  ReadFromStart(stream, [&](TStream& s) {
    const std::vector<uint32_t> pages = ReadPageTable(s);
    if (imageIndex < 1 || imageIndex > static_cast<int>(pages.size())) HeaderNotValid();
    const int64_t start = pages[size_t(imageIndex - 1)];
    const int64_t end = size_t(imageIndex) < pages.size() ? pages[size_t(imageIndex)] : s.Size();
    TMemoryStream page;
    s.SetPosition(start);
    if (page.CopyFrom(s, end - start) != end - start) HeaderNotValid();
    page.SetPosition(0);
    TPcxGraphic::ReadImage(page, 1);
  });
}

void TDcxGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw EDcxError(kImageIsEmpty);
  // Page offsets count from the start of the DCX file, so it is built from position 0.
  WriteFromStart(stream, [this](TStream& s) {
    uint8_t table[kHeaderSize] = {};
    PutLE32(table, kMagic);
    PutLE32(table + 4, uint32_t(kHeaderSize));
    s.WriteBuffer(table, sizeof table);
    TPcxGraphic::SaveToStream(s);
  });
}

void TDcxGraphic::AppendToStream(TStream& stream) {
  if (IsEmpty()) throw EDcxError(kImageIsEmpty);
  const int64_t size = stream.Size();
  if (size == 0) {
    stream.SetPosition(0);
    SaveToStream(stream);
    return;
  }
  const std::vector<uint32_t> pages = ReadPageTable(stream);
  if (static_cast<int>(pages.size()) >= kMaxPages) throw EDcxError("The DCX file header is full");
  // An offset beyond 4 GiB has no place in the 32-bit table either.
  if (size > 0xFFFFFFFFll) throw EDcxError("The DCX file header is full");
  // The page is written first and listed only once it is whole: a page that cannot be written (a full
  // disk, a picture the format cannot hold) is cut off again and the file reads as before.
  stream.SetPosition(size);
  try {
    TPcxGraphic::SaveToStream(stream);
  } catch (...) {
    stream.SetSize(size);
    throw;
  }
  // The new page's entry and the 0 entry after it both lie inside the table, before page 1.
  uint8_t entries[8] = {};
  PutLE32(entries, static_cast<uint32_t>(size));
  stream.SetPosition(4 + 4 * int64_t(pages.size()));
  stream.WriteBuffer(entries, sizeof entries);
  stream.SetPosition(stream.Size());
}

void RegisterPcxFormat() {
  RegisterGraphicFormat("PCX", "ZSoft PC Paintbrush", ClassOf<TPcxGraphic>());
  RegisterGraphicFormat("PCC", "ZSoft PC Paintbrush", ClassOf<TPcxGraphic>());
}

void RegisterDcxFormat() { RegisterGraphicFormat("DCX", "DCX file", ClassOf<TDcxGraphic>()); }

}  // namespace quorel
