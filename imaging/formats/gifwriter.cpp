// Saving a TGIFImage: signature and logical screen with the global colour table, each frame with its
// extensions, descriptor, local colour table and compressed pixels, then the trailer.
#include <cstring>

#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifimage.h"

namespace quorel {
namespace {

void WriteByte(TStream& stream, uint8_t value) { stream.WriteBuffer(&value, 1); }

void WriteWord(TStream& stream, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  stream.WriteBuffer(bytes, 2);
}

// Text lines as data sub-blocks: each line in pieces of at most 255 bytes (an empty line writes
// nothing), then the zero terminator.
void WriteTextBlocks(TStream& stream, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    for (size_t pos = 0; pos < line.size(); pos += 255) {
      const size_t n = std::min<size_t>(255, line.size() - pos);
      WriteByte(stream, static_cast<uint8_t>(n));
      stream.WriteBuffer(line.data() + pos, static_cast<int64_t>(n));
    }
  WriteByte(stream, 0);
}

}  // namespace

void TGIFImage::SaveToStream(TStream& stream) {
  Progress(TProgressStage::psStarting, 0, gifmsg::kProgressSaving);
  try {
    // Frames that hold no pixels (a conversion that gave no image) would make a file without a picture.
    bool anyPixels = false;
    for (int i = 0; i < Images.Count(); ++i) anyPixels = anyPixels || !Images[i]->Empty();
    if (Images.Count() > 0 && !anyPixels) throw GIFException(gifmsg::kImageEmpty);
    Header.SaveToStream(stream);
    const int count = Images.Count();
    for (int i = 0; i < count; ++i) {
      Images[i]->SaveToStream(stream);
      Progress(TProgressStage::psRunning, (i + 1) * 100 / count, gifmsg::kProgressSaving);
    }
    TGIFTrailer(this).SaveToStream(stream);
  } catch (...) {
    Progress(TProgressStage::psEnding, 0, gifmsg::kProgressSaving);
    throw;
  }
  Progress(TProgressStage::psEnding, 100, gifmsg::kProgressSaving);
}

void TGIFHeader::SaveToStream(TStream& stream) {
  const TGIFVersion version = Image ? Image->Version() : GetVersion();
  if (version != gv87a && version != gv89a) throw GIFException(gifmsg::kUnsupportedVersion);
  stream.WriteBuffer(version == gv89a ? "GIF89a" : "GIF87a", 6);
  Prepare();
  WriteWord(stream, Width);
  WriteWord(stream, Height);
  WriteByte(stream, Flags);
  WriteByte(stream, BackgroundColorIndex);
  WriteByte(stream, AspectRatio);
  if (Flags & 0x80) ColorMap.SaveToStream(stream);
}

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, 0x3B); }

void TGIFSubImage::SaveToStream(TStream& stream) {
  if (Empty()) {
    // A frame without an image (extensions a damaged file left on their own) writes its extensions but
    // no graphic control extension: that block describes the image after it, which would be the next
    // frame's and change how it is shown.
    for (int i = 0; i < Extensions.Count(); ++i)
      if (!dynamic_cast<TGIFGraphicControlExtension*>(Extensions[i])) Extensions[i]->SaveToStream(stream);
    return;
  }
  Extensions.SaveToStream(stream);
  if (ColorMap.Count() > 0)
    Flags = static_cast<uint8_t>(0x80 | ((ColorMap.BitsPerPixel() - 1) & 0x07) | (Flags & 0x58));
  else
    Flags &= 0x58;
  WriteByte(stream, 0x2C);
  WriteWord(stream, static_cast<uint16_t>(left_));
  WriteWord(stream, static_cast<uint16_t>(top_));
  WriteWord(stream, static_cast<uint16_t>(width_));
  WriteWord(stream, static_cast<uint16_t>(height_));
  WriteByte(stream, Flags);
  ColorMap.SaveToStream(stream);
  Compress(stream);
}

void TGIFSubImage::Compress(TStream& stream) {
  int bits, count;
  if (ColorMap.Count() > 0) {
    count = ColorMap.Count();
    bits = ColorMap.BitsPerPixel();
  } else {
    bits = Image ? Image->BitsPerPixel() : 8;
    count = 1 << bits;
  }
  std::unique_ptr<TGIFEncoder> encoder;
  if (Image && Image->Compression == gcRLE)
    encoder = std::make_unique<TRLEEncoder>();
  else
    encoder = std::make_unique<TLZWEncoder>();
  encoder->Encode(stream, bits, count, Data(), Interlaced(), height_, width_);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteByte(stream, BlockSize);
  WriteByte(stream, Flags);
  WriteWord(stream, Delay);
  WriteByte(stream, transparentColorIndex_);
  WriteByte(stream, Terminator);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteTextBlocks(stream, Text);
}

void TGIFTextExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteByte(stream, BlockSize);
  WriteWord(stream, Left);
  WriteWord(stream, Top);
  WriteWord(stream, GridWidth);
  WriteWord(stream, GridHeight);
  WriteByte(stream, CharWidth);
  WriteByte(stream, CharHeight);
  WriteByte(stream, ForegroundColorIndex);
  WriteByte(stream, BackgroundColorIndex);
  WriteTextBlocks(stream, Text);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
  TGIFExtension::SaveToStream(stream);
  WriteByte(stream, headerSize_);
  stream.WriteBuffer(Identifier, 8);
  stream.WriteBuffer(Authentication, headerSize_ - 8);
  SaveData(stream);
}

void TGIFApplicationExtension::SaveData(TStream& stream) { WriteByte(stream, 0); }

void TGIFBlock::SaveToStream(TStream& stream) const {
  if (Data.size() > 255) throw GIFException(gifmsg::kInvalidData);
  WriteByte(stream, static_cast<uint8_t>(Data.size()));
  stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
  for (const TGIFBlock& block : Blocks) block.SaveToStream(stream);
  WriteByte(stream, 0);
}

void TGIFAppExtNSLoop::SaveData(TStream& stream) {
  WriteByte(stream, 3);
  WriteByte(stream, 1);
  WriteWord(stream, Loops);
  if (BufferSize != 0) {
    WriteByte(stream, 5);
    WriteByte(stream, 2);
    const uint8_t bytes[4] = {static_cast<uint8_t>(BufferSize), static_cast<uint8_t>(BufferSize >> 8),
                              static_cast<uint8_t>(BufferSize >> 16), static_cast<uint8_t>(BufferSize >> 24)};
    stream.WriteBuffer(bytes, 4);
  }
  WriteByte(stream, 0);
}

}  // namespace quorel
