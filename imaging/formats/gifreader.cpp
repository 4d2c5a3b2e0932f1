// Loading GIF files into the object model. The parser is tolerant: recoverable defects are warnings and
// reading goes on with what is there (extensions of unknown kinds are skipped); a wrong signature, a short
// fixed-size block and data that cannot be decoded safely stop it.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifimage.h"

namespace quorel {
namespace {

// Reads exactly Count bytes or raises "Premature end of data".
void ReadFixed(TStream& stream, void* buffer, int64_t count) {
  if (stream.Read(buffer, count) != count) throw GIFException(gifmsg::kOutOfData);
}

uint8_t ReadByteFixed(TStream& stream) {
  uint8_t b = 0;
  ReadFixed(stream, &b, 1);
  return b;
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

TGIFSubBlockReader::TWarning WarningOf(const TGIFItem* item) {
  return [item](const std::string& message) { item->Warning(gsWarning, message); };
}

// Data sub-blocks as text lines (one line per sub-block) up to the terminator or the end of the stream.
std::vector<std::string> ReadTextBlocks(TStream& stream, const TGIFItem* item) {
  std::vector<std::string> lines;
  TGIFSubBlockReader reader(stream, WarningOf(item));
  while (reader.Next()) lines.emplace_back(reinterpret_cast<const char*>(reader.Block()), reader.Size());
  return lines;
}

// The extension class for the block at the stream's position (just after the introducer): the label's
// class, refined from the stream until it no longer changes; nullptr for a label of no class. The stream
// is left where it was.
TGIFExtensionClass ExtensionClassAt(TStream& stream) {
  const int64_t start = stream.Position();
  const uint8_t label = ReadByteFixed(stream);
  TGIFExtensionClass cls = FindExtensionClass(label);
  if (!cls) {
    stream.SetPosition(start);
    return nullptr;
  }
  while (cls->findSubClass) {
    const TGIFExtensionClass refined = cls->findSubClass(stream);
    if (refined == cls) break;
    cls = refined;
  }
  stream.SetPosition(start);
  return cls;
}

}  // namespace

void TGIFImage::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  Progress(TProgressStage::psStarting, 0, gifmsg::kProgressLoading);
  try {
    Clear();
    decodedBytes_ = 0;
    Header.LoadFromStream(stream);
    Images.LoadFromStream(stream);
    TGIFTrailer(this).LoadFromStream(stream);
    // A file that stores no screen width or height (0) is shown as large as its frames reach.
    int64_t right = 0, bottom = 0;
    for (int i = 0; i < Images.Count(); ++i) {
      right = std::max<int64_t>(right, std::min(Images[i]->Left() + Images[i]->Width(), 0xFFFF));
      bottom = std::max<int64_t>(bottom, std::min(Images[i]->Top() + Images[i]->Height(), 0xFFFF));
    }
    if (Header.Width == 0) Header.Width = static_cast<uint16_t>(right);
    if (Header.Height == 0) Header.Height = static_cast<uint16_t>(bottom);
    if (int64_t(Header.Width) * Header.Height > GIFMaxFramePixels.load()) throw GIFException(gifmsg::kImageTooLarge);
  } catch (...) {
    stream.SetPosition(start);
    Progress(TProgressStage::psEnding, 0, gifmsg::kProgressLoading);
    // What was read before the failure is not kept.
    Clear();
    throw;
  }
  Progress(TProgressStage::psEnding, 100, gifmsg::kProgressLoading);
  Changed();
}

void TGIFHeader::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  auto isSignature = [](const char* s) {
    return std::toupper(static_cast<unsigned char>(s[0])) == 'G' && std::toupper(static_cast<unsigned char>(s[1])) == 'I' &&
           std::toupper(static_cast<unsigned char>(s[2])) == 'F';
  };
  char signature[6];
  if (stream.Read(signature, 6) != 6 || !isSignature(signature)) {
    // Some files carry 4 bytes in front of the signature.
    stream.SetPosition(start + 4);
    if (stream.Read(signature, 6) != 6 || !isSignature(signature)) throw GIFException(gifmsg::kInvalidSignature);
  }
  uint8_t d[7];
  ReadFixed(stream, d, 7);
  Width = Word(d);
  Height = Word(d + 2);
  Flags = d[4];
  BackgroundColorIndex = d[5];
  AspectRatio = d[6];
  if (int64_t(Width) * Height > GIFMaxFramePixels.load()) throw GIFException(gifmsg::kImageTooLarge);
  if (Flags & 0x80)
    ColorMap.LoadFromStream(stream, 2 << (Flags & 7));
  else
    ColorMap.Clear();
}

void TGIFImageList::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size();
  for (;;) {
    uint8_t b = 0;
    do {
      if (stream.Read(&b, 1) != 1) return;
    } while (b == 0);
    if (b == 0x3B) {
      stream.Seek(-1, TSeekOrigin::soCurrent);
      return;
    }
    if (b != 0x21 && b != 0x2C) {
      Warning(gsWarning, gifmsg::kUnknownBlockType);
      return;
    }
    stream.Seek(-1, TSeekOrigin::soCurrent);
    auto frame = std::make_unique<TGIFSubImage>(Image);
    frame->LoadFromStream(stream);
    Add(std::move(frame));
    if (Image && size > 0)
      Image->Progress(TProgressStage::psRunning, static_cast<int>(stream.Position() * 100 / size),
                      gifmsg::kProgressLoading);
  }
}

void TGIFTrailer::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (stream.Read(&b, 1) != 1)
    Warning(gsWarning, gifmsg::kOutOfData);  // complete frames without the trailer
  else if (b != 0x3B)
    Warning(gsWarning, gifmsg::kInvalidTrailer);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
  Clear();
  Extensions.LoadFromStream(stream);
  uint8_t b = 0;
  if (stream.Read(&b, 1) != 1) return;
  stream.Seek(-1, TSeekOrigin::soCurrent);
  // Extensions after the last image (or before a block that is not an image) make a frame of their own.
  if (b != 0x2C) return;

  uint8_t d[10];
  ReadFixed(stream, d, 10);
  int left = Word(d + 1), top = Word(d + 3), width = Word(d + 5), height = Word(d + 7);
  Flags = d[9];
  if (width == 0 || height == 0) {
    width = Image ? Image->GetWidth() : 0;
    height = Image ? Image->GetHeight() : 0;
    Warning(gsWarning, gifmsg::kScreenSizeExceeded);
  }
  // Sizes are checked before anything is allocated: one frame, and all frames of the image together.
  const int64_t pixels = int64_t(width) * height;
  if (pixels > GIFMaxFramePixels.load()) throw GIFException(gifmsg::kImageTooLarge);
  if (Image) {
    if (Image->decodedBytes_ + pixels > GIFMaxDecodedBytes.load()) throw GIFException(gifmsg::kImageTooLarge);
    Image->decodedBytes_ += pixels;
  }
  if (Flags & 0x80)
    ColorMap.LoadFromStream(stream, 2 << (Flags & 7));
  if (transparent_ && gce_) {
    const int count = ActiveColorMap().Count();
    if (count > 0 && gce_->TransparentColorIndex() >= count) Warning(gsWarning, gifmsg::kInvalidColor);
  }
  // The file's logical screen stands as stored, whatever the frames' bounds: what lies beyond it is
  // clipped when drawn, and a re-save writes the same screen.
  SetFrameBounds(left, top, width, height);
  Decompress(stream);
}

void TGIFSubImage::Decompress(TStream& stream) {
  // Pixels the data does not reach show the transparent colour, or index 0.
  TGIFDecoder decoder(WarningOf(this));
  decoder.Decode(stream, data_.empty() ? nullptr : data_.data(), width_, height_, Interlaced(),
                 transparent_ && gce_ ? gce_->TransparentColorIndex() : uint8_t(0));
  Changed();
}

void TGIFExtensionList::LoadFromStream(TStream& stream) {
  uint8_t b = 0;
  if (stream.Read(&b, 1) != 1) return;
  while (b != 0x2C && b != 0x3B) {
    if (b != 0x21) {
      Warning(gsWarning, gifmsg::kBadExtensionIntroducer);
      break;
    }
    const TGIFExtensionClass cls = ExtensionClassAt(stream);
    if (!cls) {
      // Extensions of other kinds are skipped (label and sub-blocks), as GIF readers must.
      Warning(gsWarning, gifmsg::kUnknownExtension);
      stream.Seek(1, TSeekOrigin::soCurrent);
      TGIFSubBlockReader(stream, [this](const std::string& m) { Warning(gsWarning, m); }).SkipToTerminator();
      if (stream.Read(&b, 1) != 1) return;
      continue;
    }
    stream.Seek(-1, TSeekOrigin::soCurrent);
    std::unique_ptr<TGIFExtension> extension = cls->create(SubImage);
    extension->LoadFromStream(stream);
    Add(std::move(extension));
    if (stream.Read(&b, 1) != 1) return;
  }
  stream.Seek(-1, TSeekOrigin::soCurrent);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  uint8_t size = 0;
  uint8_t d[4]{};
  if (stream.Read(&size, 1) != 1 || stream.Read(d, std::min<int>(size, 4)) != std::min<int>(size, 4)) {
    Warning(gsWarning, gifmsg::kOutOfData);
    return;
  }
  if (size < 4) {
    // Too short to hold the fields: ignored.
    Warning(gsWarning, gifmsg::kOutOfData);
    TGIFSubBlockReader(stream, WarningOf(this)).SkipToTerminator();
    return;
  }
  // The block is 4 bytes; a longer one is read as far as it goes and kept as 4.
  if (size > 4) stream.Seek(size - 4, TSeekOrigin::soCurrent);
  BlockSize = 4;
  Flags = d[0];
  Delay = Word(d + 1);
  transparentColorIndex_ = d[3];
  Terminator = 0;
  TGIFSubBlockReader(stream, WarningOf(this)).SkipToTerminator();
  if (Transparent() && SubImage) SubImage->transparent_ = true;
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  Text = ReadTextBlocks(stream, this);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  const uint8_t size = ReadByteFixed(stream);
  uint8_t d[12];
  ReadFixed(stream, d, 12);
  if (size > 12) stream.Seek(size - 12, TSeekOrigin::soCurrent);
  BlockSize = 12;
  Left = Word(d);
  Top = Word(d + 2);
  GridWidth = Word(d + 4);
  GridHeight = Word(d + 6);
  CharWidth = d[8];
  CharHeight = d[9];
  ForegroundColorIndex = d[10];
  BackgroundColorIndex = d[11];
  Text = ReadTextBlocks(stream, this);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
  TGIFExtension::LoadFromStream(stream);
  const uint8_t size = ReadByteFixed(stream);
  uint8_t id[11]{};
  if (size == 10) {
    // A 10-byte header: the byte after it completes the 11 (and is read again as data).
    ReadFixed(stream, id, 11);
    stream.Seek(-1, TSeekOrigin::soCurrent);
  } else if (size < 11) {
    throw GIFException(gifmsg::kUnsupportedAppBlockSize);
  } else {
    ReadFixed(stream, id, 11);
    if (size > 11) stream.Seek(size - 11, TSeekOrigin::soCurrent);
  }
  std::memcpy(Identifier, id, 8);
  std::memcpy(Authentication, id + 8, 3);
  headerSize_ = size == 10 ? 10 : 11;
  LoadData(stream);
}

void TGIFApplicationExtension::LoadData(TStream& stream) {
  TGIFSubBlockReader(stream, WarningOf(this)).SkipToTerminator();
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
  Blocks.clear();
  TGIFSubBlockReader reader(stream, WarningOf(this));
  while (reader.Next()) Blocks.emplace_back(std::vector<uint8_t>(reader.Block(), reader.Block() + reader.Size()));
}

void TGIFAppExtNSLoop::LoadData(TStream& stream) {
  TGIFSubBlockReader reader(stream, WarningOf(this));
  while (reader.Next()) {
    const uint8_t* b = reader.Block();
    switch (b[0] & 7) {
      case 1:
        if (reader.Size() < 3) throw GIFException(gifmsg::kInvalidData);
        Loops = Word(b + 1);
        break;
      case 2:
        if (reader.Size() < 5) throw GIFException(gifmsg::kInvalidData);
        BufferSize = uint32_t(b[1]) | (uint32_t(b[2]) << 8) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 24);
        break;
      default:
        break;
    }
  }
}

}  // namespace quorel
