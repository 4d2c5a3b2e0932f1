// The GIF object model and writer: the bytes we write (header, tables, extensions, sub-blocks, codes) and
// that other decoders read them back to the same indices and colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "gif_oracles.h"
#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifimage.h"
#include "imaging/registry.h"

using namespace quorel;
using namespace quorel::giftest;

namespace {

// Returns count pseudo-random 24-bit colours from an mt19937 seeded with seed, so the same seed
// always gives the same list; the mask keeps only the low three bytes of each draw, and duplicate
// colours are possible.
std::vector<TColor> RandomColors(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<TColor> colors;
  for (int i = 0; i < count; ++i) colors.push_back(rng() & 0xFFFFFF);
  return colors;
}

enum class Pattern { Noise, Runs, LongRuns, Solid, Gradient };

// Fills a width*height index buffer in row-major order; every pattern except Solid takes indices
// modulo colors, so colors must be at least 1 and at most 256 for the results to fit a uint8_t.
std::vector<uint8_t> MakePixels(int width, int height, int colors, Pattern pattern, unsigned seed) {
  std::mt19937 rng(seed);
  // Widening to size_t before the multiplication keeps large frames such as 700*400 from being
  // computed in int.
  std::vector<uint8_t> px(static_cast<size_t>(width) * height);
  size_t i = 0;
  switch (pattern) {
    case Pattern::Noise:
      for (auto& p : px) p = static_cast<uint8_t>(rng() % colors);
      break;
    case Pattern::Runs:
    case Pattern::LongRuns: {
      // Each run repeats one random index for 1 to maxRun pixels (1..40 or 1..6000); the inner
      // loop also stops at the buffer end, so the last run may be cut short.
      const unsigned maxRun = pattern == Pattern::Runs ? 40 : 6000;
      while (i < px.size()) {
        const uint8_t c = static_cast<uint8_t>(rng() % colors);
        size_t run = 1 + rng() % maxRun;
        while (run-- > 0 && i < px.size()) px[i++] = c;
      }
      break;
    }
    case Pattern::Solid:
      // Solid uses the highest index, colors - 1, so the frame's table must have all colors
      // entries for the pixels to be valid.
      std::fill(px.begin(), px.end(), static_cast<uint8_t>(colors - 1));
      break;
    // Index (x / 3 + y) % colors gives bands three pixels wide that shift by one each row; for
    // example x = 7, y = 2 with 5 colours gives (2 + 2) % 5 = 4.
    case Pattern::Gradient:
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) px[i++] = static_cast<uint8_t>((x / 3 + y) % colors);
      break;
  }
  return px;
}

// Adds a frame with its own colour table and the given pixels.
TGIFSubImage* AddFrame(TGIFImage& gif, int width, int height, const std::vector<TColor>& colors,
                       const std::vector<uint8_t>& pixels, bool interlaced = false, int left = 0, int top = 0) {
  // The colour map is filled before SetBounds, which allocates the frame's pixel buffer, and the
  // copy then assumes pixels holds no more than width*height entries.
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  for (TColor c : colors) frame->ColorMap.Add(c);
  frame->SetBounds(left, top, width, height);
  std::copy(pixels.begin(), pixels.end(), frame->Data());
  frame->SetInterlaced(interlaced);
  // The raw pointer is taken before the move, since the unique_ptr is empty afterwards; gif owns
  // the frame from then on, so the pointer stays valid as long as gif and its frame list are left
  // alone.
  TGIFSubImage* raw = frame.get();
  gif.Add(std::move(frame));
  return raw;
}

// Serialises the whole image into memory; any GIFException from SaveToStream reaches the caller.
std::vector<uint8_t> Save(TGIFImage& gif) {
  TMemoryStream stream;
  gif.SaveToStream(stream);
  return stream.Bytes();
}

// Gives the GIFException text when saving fails and an empty string when it succeeds, so a test
// can check a refusal with one EXPECT_EQ.
std::string SaveMessage(TGIFImage& gif) {
  try {
    Save(gif);
  } catch (const GIFException& e) {
    return e.what();
  }
  return "";
}

// The image data of the first frame of a file we wrote with one frame and no extensions: the offset of
// the minimum code size byte.
size_t ImageDataOffset(const std::vector<uint8_t>& file) {
  // The first 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor, whose
  // packed byte 10 has 0x80 for a global table and the size field in its low 3 bits; the table
  // takes 3 << (n + 1) bytes, e.g. size bits 2 give 3 << 3 = 24 bytes for 8 colours.
  size_t pos = 13;
  if (file[10] & 0x80) pos += size_t(3) << ((file[10] & 7) + 1);
  EXPECT_EQ(file[pos], 0x2C);
  // The image descriptor is 10 bytes (separator, four 16-bit fields, packed byte), so its flags
  // sit at offset 9, and a local table follows it under the same size rule as the global one.
  const uint8_t flags = file[pos + 9];
  pos += 10;
  if (flags & 0x80) pos += size_t(3) << ((flags & 7) + 1);
  return pos;
}

// The codes of one frame's image data read as a decoder reads them (code width growing with the table,
// a clear code resetting it); checks that no code refers beyond the table.
struct CodeStream {
  // The first byte of the image data; the clear code is 1 << minCodeSize and end-of-information is
  // one more.
  int minCodeSize = 0;
  std::vector<int> codes;
  // Length byte of each data sub-block in file order, without the zero terminator.
  std::vector<int> subBlockSizes;
  // Highest table entry a decoder would have assigned at any point, used to show that the encoder
  // clears before the 12-bit table overflows.
  int maxTableEntry = 0;
};

// Joins the sub-blocks until the zero-length terminator, then unpacks codes least significant bit
// first as a GIF decoder does; file.at throws if the data runs past the end of the file without a
// terminator.
CodeStream ReadCodes(const std::vector<uint8_t>& file, size_t pos) {
  CodeStream cs;
  cs.minCodeSize = file[pos++];
  std::vector<uint8_t> data;
  while (file.at(pos) != 0) {
    const int n = file[pos++];
    cs.subBlockSizes.push_back(n);
    data.insert(data.end(), file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos) + n);
    pos += static_cast<size_t>(n);
  }
  const int clear = 1 << cs.minCodeSize, eoi = clear + 1;
  // Codes start at minCodeSize + 1 bits and the first free entry follows the two control codes;
  // with minCodeSize 2 that is 3-bit codes and entry 6.
  int width = cs.minCodeSize + 1, next = clear + 2;
  bool first = true;
  size_t bit = 0;
  // Stops once fewer than width bits remain, so the padding bits at the end of the last byte are
  // never read as a code.
  while (bit + static_cast<size_t>(width) <= data.size() * 8) {
    int code = 0;
    // Worked example from OnePixelFrameBytes: byte 0x44 yields 100 = 4 (clear) then bits 3..5 = 0
    // (pixel 0), and bits 6..7 of 0x44 (1, 0) plus bit 0 of 0x01 (1) give 5, the end code.
    for (int b = 0; b < width; ++b, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
    cs.codes.push_back(code);
    if (code == clear) {
      width = cs.minCodeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (code == eoi) break;
    // Right after a clear only literal pixels are valid; after that a code may be equal to next,
    // the one entry the decoder builds from the code itself.
    EXPECT_LE(code, first ? clear - 1 : next) << "code beyond the table";
    // Every code after the first adds one entry, capped at 4096 because no 13-bit codes exist.
    if (!first && next < 4096) ++next;
    cs.maxTableEntry = std::max(cs.maxTableEntry, next - 1);
    first = false;
    // The width grows once the next entry no longer fits, e.g. next reaching 8 turns 3-bit codes
    // into 4-bit ones, and it never passes 12 bits.
    if (next >= (1 << width) && width < 12) ++width;
  }
  return cs;
}

// Fails if f returns normally; otherwise checks the Message() of any Exception it throws, which
// covers errors thrown outside the GIF writer too.
void ExpectMessage(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

// A fresh image has no frames, so Version() cannot choose between 87a and 89a, and saving is
// refused with that reason.
TEST(GIFWriter, NewImageIsEmptyAndCannotBeSaved) {
  TGIFImage gif;
  EXPECT_TRUE(gif.Empty());
  EXPECT_EQ(gif.Version(), gvUnknown);
  EXPECT_EQ(SaveMessage(gif), "Unsupported GIF version");
}

// With one frame holding two colours there is no global table, and the logical screen takes the
// frame's 1x1 size; the local table flag 0x80 with size bits 0 means 2 entries, and 2 is the
// smallest minimum code size GIF allows.
TEST(GIFWriter, OnePixelFrameBytes) {
  TGIFImage gif;
  AddFrame(gif, 1, 1, {RGB(0, 0, 0), RGB(255, 255, 255)}, {0});
  const std::vector<uint8_t> expected = {
      'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x00, 0, 0,  // no global table; resolution 0, size bits 0
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80,                     // local table of 2 entries
      0, 0, 0, 255, 255, 255,                                 //
      2,                                                      // minimum code size 2
      2, 0x44, 0x01, 0,                                       // clear (4), pixel 0, end (5): 3 bits each
      0x3B};
  EXPECT_EQ(Save(gif), expected);
}

// The frame gets no pixels of its own, so SetBounds leaves its 2x2 buffer at index 0, which is
// inside the 5-colour global table.
TEST(GIFWriter, ColorTablesArePaddedToAPowerOfTwo) {
  TGIFImage gif;
  const std::vector<TColor> colors = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12), RGB(13, 14, 15)};
  for (TColor c : colors) gif.Header.ColorMap.Add(c);
  auto frame = std::make_unique<TGIFSubImage>(&gif);
  frame->SetBounds(0, 0, 2, 2);
  gif.Add(std::move(frame));
  const std::vector<uint8_t> file = Save(gif);
  // 0x20 is a colour resolution field of 2 in bits 4..6, and size bits 2 mean 2^(2+1) = 8 entries,
  // so the five colours take 15 bytes followed by 9 zero bytes.
  EXPECT_EQ(file[10], 0x80 | 0x20 | 0x02);  // global table, resolution 2, 8 entries
  const std::vector<uint8_t> table(file.begin() + 13, file.begin() + 13 + 24);
  const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(table, expected);
  EXPECT_EQ(file[13 + 24], 0x2C);
  EXPECT_EQ(file[13 + 24 + 9], 0x00);  // no local table
  // Eight table entries need 3 bits per index, so the image data starts with minimum code size 3.
  EXPECT_EQ(file[13 + 24 + 10], 3);    // minimum code size from the global table
}

// Byte 4 of the signature is the version digit: '7' for 87a, '9' for 89a.
TEST(GIFWriter, VersionFollowsExtensions) {
  TGIFImage gif;
  TGIFSubImage* frame = AddFrame(gif, 2, 1, {RGB(0, 0, 0), RGB(9, 9, 9)}, {0, 1});
  // A non-zero aspect ratio alone still leaves the file at 87a.
  gif.Header.AspectRatio = 49;  // does not count
  EXPECT_EQ(Save(gif)[4], '7');
  // Adding a comment extension makes Version() report 89a and changes what Save writes.
  frame->Extensions.Add(std::make_unique<TGIFCommentExtension>(frame));
  EXPECT_EQ(gif.Version(), gv89a);
  EXPECT_EQ(Save(gif)[4], '9');
}

// In the descriptor's packed byte 0x40 is interlace, 0x20 sort, 0x18 the two reserved bits and
// 0x07 the table size; the writer sets the table flag and size from the colour map (three colours
// pad to 4, size bits 1) and drops the sort bit.
TEST(GIFWriter, DescriptorFlagsKeepInterlaceAndReservedBits) {
  TGIFImage gif;
  TGIFSubImage* frame = AddFrame(gif, 2, 1, {RGB(0, 0, 0), RGB(9, 9, 9), RGB(1, 1, 1)}, {0, 2});
  frame->Flags = 0x7F;  // sort, reserved, interlace, size bits: only interlace and reserved survive
  std::vector<uint8_t> file = Save(gif);
  EXPECT_EQ(file[13 + 9], 0x80 | 0x40 | 0x18 | 0x01);
  // Without a local map the frame falls back to the global one, whose three colours pad to 4
  // entries = 12 bytes, so the descriptor moves to offset 13 + 12 and its flags lose 0x80 and the
  // size bits.
  frame->ColorMap.Clear();
  gif.Header.ColorMap.Add(RGB(1, 1, 1));
  gif.Header.ColorMap.Add(RGB(2, 2, 2));
  gif.Header.ColorMap.Add(RGB(3, 3, 3));
  file = Save(gif);
  EXPECT_EQ(file[13 + 12 + 9], 0x40 | 0x18);
}

TEST(GIFWriter, ExtensionBytes) {
  TGIFImage gif;
  TGIFSubImage* frame = AddFrame(gif, 1, 1, {RGB(0, 0, 0), RGB(9, 9, 9)}, {1});
  // Constructing the extension with the frame already links it to the frame: Transparent() and
  // GraphicControlExtension() answer before it is added to Extensions.
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  gce->Delay = 0x1234;
  // Disposal 2 goes into bits 2..4 of the packed byte (0x08) and the transparent flag is bit 0,
  // giving the 0x09 below; the delay is written little-endian as 0x34, 0x12.
  gce->SetDisposal(2);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(1);
  EXPECT_TRUE(frame->Transparent());
  EXPECT_EQ(frame->GraphicControlExtension(), gce.get());
  frame->Extensions.Add(std::move(gce));
  auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
  loop->Loops = 3;
  frame->Extensions.Add(std::move(loop));
  // A second loop extension whose Loops is left at its default; the expected bytes show it writes
  // 0 loops followed by an extra 5-byte sub-block of id 2 and the little-endian buffer size 4, 3,
  // 2, 1.
  auto buffered = std::make_unique<TGIFAppExtNSLoop>(frame);
  buffered->BufferSize = 0x01020304;
  frame->Extensions.Add(std::move(buffered));
  // The plain text block is 12 bytes: left, top, grid width and grid height as 16-bit
  // little-endian values (0x0203 becomes 3, 2), then cell width, cell height, foreground and
  // background indices; the text follows in sub-blocks.
  auto text = std::make_unique<TGIFTextExtension>(frame);
  text->Left = 1;
  text->GridWidth = 0x0203;
  text->CharWidth = 8;
  text->ForegroundColorIndex = 1;
  text->Text = {"ab"};
  frame->Extensions.Add(std::move(text));
  // An application extension with an 11-byte identifier the writer does not know is written back
  // as its identifier plus its raw blocks, here one block of 2 bytes.
  auto unknown = std::make_unique<TGIFUnknownAppExtension>(frame);
  unknown->SetIdentifierString("QUORELXX1.0");
  unknown->Blocks.emplace_back(std::vector<uint8_t>{7, 8});
  frame->Extensions.Add(std::move(unknown));

  const std::vector<uint8_t> file = Save(gif);
  const std::vector<uint8_t> expected = {
      0x21, 0xF9, 4, 0x09, 0x34, 0x12, 1, 0,                                           // graphic control
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 3, 0, 0,  // loop 3
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0,     // for ever...
      5, 2, 4, 3, 2, 1, 0,                                                              // ...buffer size
      0x21, 0x01, 12, 1, 0, 0, 0, 3, 2, 0, 0, 8, 0, 1, 0, 2, 'a', 'b', 0,               // plain text
      0x21, 0xFF, 11, 'Q', 'U', 'O', 'R', 'E', 'L', 'X', 'X', '1', '.', '0', 2, 7, 8, 0,     // unknown
      0x2C};
  // With no global table the first extension starts right after the 13-byte header, and all of
  // them come before the 0x2C of their frame in the order they were added.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 13, file.begin() + 13 + static_cast<long>(expected.size())),
            expected);
  EXPECT_EQ(file[4], '9');
}

TEST(GIFWriter, TransparentIndexBeyondTheColorsWarnsAndStoresZero) {
  TGIFImage gif;
  std::vector<std::string> warnings;
  // Collects every warning text, so the test can tell a warning that only reports a problem apart
  // from an exception.
  gif.OnWarning = [&](const TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  TGIFSubImage* frame = AddFrame(gif, 1, 1, {RGB(0, 0, 0), RGB(9, 9, 9), RGB(1, 1, 1)}, {0});
  // Cleared because AddFrame already warns when the new frame grows the empty logical screen.
  warnings.clear();
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  // Index 3 does not exist in a 3-colour table, so the setter warns and keeps 0 instead of
  // throwing; index 2 is accepted.
  gce->SetTransparentColorIndex(3);
  EXPECT_EQ(gce->TransparentColorIndex(), 0);
  EXPECT_EQ(warnings, std::vector<std::string>{"Invalid color index"});
  gce->SetTransparentColorIndex(2);
  EXPECT_EQ(gce->TransparentColorIndex(), 2);
  // Destroying the extension unlinks it and clears the frame's transparency.
  gce->SetTransparent(true);
  EXPECT_TRUE(frame->Transparent());
  gce.reset();
  EXPECT_FALSE(frame->Transparent());
  EXPECT_EQ(frame->GraphicControlExtension(), nullptr);
}

TEST(GIFWriter, CommentLinesAreCutIntoSubBlocksOf255) {
  TGIFImage gif;
  TGIFSubImage* frame = AddFrame(gif, 1, 1, {RGB(0, 0, 0), RGB(9, 9, 9)}, {0});
  auto comment = std::make_unique<TGIFCommentExtension>(frame);
  // Each line is cut into sub-blocks on its own and written without any separator: 300 characters
  // become 255 + 45, the empty line adds nothing, 255 fits one full block and "z" takes a block of
  // 1.
  comment->Text = {std::string(300, 'x'), "", std::string(255, 'y'), "z"};
  frame->Extensions.Add(std::move(comment));
  const std::vector<uint8_t> file = Save(gif);
  std::vector<uint8_t> expected = {0x21, 0xFE, 255};
  expected.insert(expected.end(), 255, 'x');
  expected.push_back(45);
  expected.insert(expected.end(), 45, 'x');
  expected.push_back(255);
  expected.insert(expected.end(), 255, 'y');
  expected.insert(expected.end(), {1, 'z', 0, 0x2C});
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 13, file.begin() + 13 + static_cast<long>(expected.size())),
            expected);
}

// The second frame has a comment but no bounds or pixels; the writer emits only its extension, so
// the file ends with the comment, its terminator and the 0x3B trailer.
TEST(GIFWriter, FrameWithOnlyExtensionsWritesNoDescriptor) {
  TGIFImage gif;
  AddFrame(gif, 1, 1, {RGB(0, 0, 0), RGB(9, 9, 9)}, {0});
  auto tail = std::make_unique<TGIFSubImage>(&gif);
  auto comment = std::make_unique<TGIFCommentExtension>(tail.get());
  comment->Text = {"end"};
  tail->Extensions.Add(std::move(comment));
  gif.Add(std::move(tail));
  const std::vector<uint8_t> file = Save(gif);
  const std::vector<uint8_t> ending = {0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B};
  EXPECT_EQ(std::vector<uint8_t>(file.end() - static_cast<long>(ending.size()), file.end()), ending);
}

// A frame with no pixels makes saving fail instead of producing a file that has no image.
TEST(GIFWriter, FramesWithoutPixelsAreRefusedInsteadOfWritingAnEmptyFile) {
  TGIFImage gif;
  gif.Add(std::make_unique<TGIFSubImage>(&gif));
  EXPECT_EQ(SaveMessage(gif), "Image is empty");
  // A frame made from an empty image is empty as well.
  TDibGraphic nothing;
  // Assign from an empty bitmap still creates one frame, which reports itself empty.
  gif.Assign(&nothing);
  ASSERT_EQ(gif.Images.Count(), 1);
  EXPECT_TRUE(gif.Images[0]->Empty());
  TTempDir dir;
  const std::string path = dir.File("empty.gif");
  // SaveToFile checks the frames before the file is created, so the refusal leaves nothing on
  // disk.
  ExpectMessage([&] { gif.SaveToFile(path); }, "Image is empty");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Index 3 in a 3-colour table is refused by both the LZW and the run-length encoder.
TEST(GIFWriter, PixelsBeyondTheColorTableAreRefused) {
  for (TGIFCompression compression : {gcLZW, gcRLE}) {
    TGIFImage gif;
    gif.Compression = compression;
    AddFrame(gif, 3, 1, {RGB(0, 0, 0), RGB(9, 9, 9), RGB(1, 1, 1)}, {0, 2, 3});
    EXPECT_EQ(SaveMessage(gif), "Color not in color table");
  }
}

// TGIFWriter turns a plain byte stream into GIF sub-blocks: 510 bytes become 255 + 255 and 511
// become 255 + 255 + 1.
TEST(GIFWriter, SubBlocksHoldAtMost255Bytes) {
  for (int count : {1, 254, 255, 256, 510, 511}) {
    TMemoryStream out;
    {
      TGIFWriter writer(out);
      std::vector<uint8_t> bytes(static_cast<size_t>(count), 0xAB);
      writer.WriteBuffer(bytes.data(), count);
      writer.Flush();
    }
    std::vector<int> sizes;
    // Walks the output one length byte at a time, skipping that many data bytes; since expected
    // holds no 0, Flush writes no block terminator.
    for (size_t pos = 0; pos < out.Bytes().size(); pos += out.Bytes()[pos] + 1u) sizes.push_back(out.Bytes()[pos]);
    std::vector<int> expected(static_cast<size_t>(count / 255), 255);
    if (count % 255) expected.push_back(count % 255);
    EXPECT_EQ(sizes, expected) << count;
  }
  TMemoryStream out;
  TGIFWriter writer(out);
  uint8_t b;
  // The writer is write-only: reading and seeking both throw.
  ExpectMessage([&] { writer.Read(&b, 1); }, "Invalid stream operation");
  ExpectMessage([&] { writer.Seek(0, TSeekOrigin::soBeginning); }, "Invalid stream operation");
}

// Keys are built as a 12-bit code shifted left 8 with one byte in the low bits, the shape of an
// LZW prefix-plus-character key, and codes cover 258..4094.
TEST(GIFWriter, HashTableFindsWhatWasInserted) {
  THashTable table;
  std::mt19937 rng(7);
  std::vector<std::pair<uint32_t, int>> entries;
  for (int code = 258; code < 4095; ++code) {
    const uint32_t key = ((rng() % 4095) << 8) | (rng() & 0xFF);
    // A key already present is skipped, so each key in entries maps to exactly one code and the
    // lookups below are unambiguous.
    if (table.Lookup(key) >= 0) continue;
    table.Insert(key, code);
    entries.emplace_back(key, code);
  }
  for (auto& [key, code] : entries) EXPECT_EQ(table.Lookup(key), code);
  EXPECT_EQ(table.Lookup(0xFFEFF), -1);
  // After Clear a key that was inserted is no longer found.
  table.Clear();
  EXPECT_EQ(table.Lookup(entries[0].first), -1);
}

// 211 * 173 = 36,503 random pixels over 256 colours defeat compression, so the 4096-entry table
// fills up many times over.
TEST(GIFWriter, FullLzwTableEmitsAClearInsteadOfCode4096) {
  TGIFImage gif;
  AddFrame(gif, 211, 173, RandomColors(256, 1), MakePixels(211, 173, 256, Pattern::Noise, 2));
  const std::vector<uint8_t> file = Save(gif);
  const CodeStream cs = ReadCodes(file, ImageDataOffset(file));
  // 256 colours need 8 bits, so the clear code is 256 and the end code 257.
  EXPECT_EQ(cs.minCodeSize, 8);
  EXPECT_GT(std::count(cs.codes.begin(), cs.codes.end(), 256), 4);  // several clears
  // ReadCodes shows that no decoder entry beyond 4094 is ever assigned, so the encoder always
  // clears before the table would need entry 4095.
  EXPECT_EQ(cs.maxTableEntry, 4094);
  EXPECT_EQ(cs.codes.back(), 257);
  // Every sub-block except the last is full.
  for (size_t i = 0; i + 1 < cs.subBlockSizes.size(); ++i) EXPECT_EQ(cs.subBlockSizes[i], 255);
}

TEST(GIFWriter, RunLengthUsesOnlyRunCodes) {
  // Two colours: the minimum code size is 2 and the encoder clears after 9 codes at most between runs.
  TGIFImage gif;
  gif.Compression = gcRLE;
  // Random noise of two colours gives many short runs, so the clear limit is actually reached.
  AddFrame(gif, 40, 1, {RGB(0, 0, 0), RGB(255, 255, 255)}, MakePixels(40, 1, 2, Pattern::Noise, 3));
  const std::vector<uint8_t> file = Save(gif);
  const CodeStream cs = ReadCodes(file, ImageDataOffset(file));
  EXPECT_EQ(cs.minCodeSize, 2);
  // Code 4 is the clear code for minimum code size 2 and must come first.
  EXPECT_EQ(cs.codes.front(), 4);
  int sinceClear = 0;
  for (int code : cs.codes) {
    if (code == 4) {
      sinceClear = 0;
      continue;
    }
    // Counts the codes since the last clear, the end code included.
    EXPECT_LE(++sinceClear, 9);
  }
  // A long run of one colour costs a handful of codes.
  TGIFImage solid;
  solid.Compression = gcRLE;
  // 640 * 480 = 307,200 pixels of index 15; fewer than 1500 codes means the run-length encoder
  // really codes the run rather than writing one code per pixel.
  AddFrame(solid, 640, 480, RandomColors(16, 4), MakePixels(640, 480, 16, Pattern::Solid, 0));
  const std::vector<uint8_t> solidFile = Save(solid);
  EXPECT_LT(ReadCodes(solidFile, ImageDataOffset(solidFile)).codes.size(), 1500u);
}

TEST(GIFWriter, RunLengthArithmetic) {
  // ISqrt is expected to round down, e.g. 8 gives 2 and 99 gives 9.
  const int64_t roots[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {99, 9}, {100, 10}, {1000000, 1000}};
  for (auto& r : roots) EXPECT_EQ(ISqrt(r[0]), r[1]) << r[0];
  // n codes of growing runs carry n(n+1)/2 pixels.
  EXPECT_EQ(TriangleCount(1, 100), 1);
  EXPECT_EQ(TriangleCount(3, 100), 2);
  EXPECT_EQ(TriangleCount(6, 100), 3);
  // Six pixels take runs of 1, 2 and 3, so a seventh pixel needs a fourth code.
  EXPECT_EQ(TriangleCount(7, 100), 4);
  EXPECT_EQ(TriangleCount(21, 5), 8);  // 15 pixels with five codes, 6 more with three
}

TEST(GIFWriter, InterlacedRowOrder) {
  // Each row holds its own number; the codes of a two-colour-per-row picture come out in pass order.
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17}) {
    TGIFImage gif;
    std::vector<TColor> colors = RandomColors(32, 5);
    std::vector<uint8_t> px;
    for (int y = 0; y < height; ++y) px.push_back(static_cast<uint8_t>(y));
    // A 1-pixel-wide frame whose row y holds index y has no repeated pairs, so every pixel is
    // written as a literal code below 32, the clear code for 32 colours.
    AddFrame(gif, 1, height, colors, px, true);
    const std::vector<uint8_t> file = Save(gif);
    const CodeStream cs = ReadCodes(file, ImageDataOffset(file));
    std::vector<int> rows;
    for (int code : cs.codes)
      if (code < 32) rows.push_back(code);
    std::vector<int> expected;
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2) expected.push_back(y);
    EXPECT_EQ(rows, expected) << "height " << height;
  }
}

TEST(GIFImage, AssignFromPaletteImagesKeepsIndicesAndColors) {
  // Covers each palette format with 2, 16 or 256 entries; the index formula (x * 7 + y * 3) %
  // colors varies in both directions so a swapped row and column would be caught.
  for (TImageFormat format : {ifBlackWhite, ifColor16, ifGray256, ifColor256}) {
    TDibGraphic dib;
    dib.NewImage(13, 7, format, nullptr, 0, 0);
    const int colors = format == ifBlackWhite ? 2 : format == ifColor16 ? 16 : 256;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) dib.SetPixelIndex(x, y, static_cast<uint8_t>((x * 7 + y * 3) % colors));
    TGIFImage gif;
    gif.Assign(&dib);
    ASSERT_EQ(gif.Images.Count(), 1);
    const TGIFSubImage& frame = *gif.Images[0];
    EXPECT_EQ(gif.GetWidth(), 13);
    EXPECT_EQ(gif.GetHeight(), 7);
    // The frame's local map has exactly as many entries as the bitmap's colour table, with no
    // padding added to the map itself.
    ASSERT_EQ(frame.ColorMap.Count(), colors);
    for (int i = 0; i < colors; ++i) {
      const TRGBQuad& q = dib.ColorTable()[i];
      EXPECT_EQ(frame.ColorMap.Entry(i), (TGIFColor{q.rgbRed, q.rgbGreen, q.rgbBlue}));
    }
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) EXPECT_EQ(frame.Data()[y * 13 + x], dib.GetPixelIndex(x, y));
  }
}

TEST(GIFImage, ColorMapRules) {
  TGIFImage gif;
  TGIFColorMap& map = gif.Header.ColorMap;
  // An empty map has 0 bits per pixel, and reading any entry from it throws.
  EXPECT_EQ(map.BitsPerPixel(), 0);
  ExpectMessage([&] { map.Colors(0); }, "Color table is empty");
  // Bits per pixel are the least n with 2^n >= count (1 for 1..2, 2 for 3..4, 3 for 5..8, 4 for
  // 9), and capacity grows in steps of 16 from the first Add.
  const int expectBits[] = {0, 1, 1, 2, 2, 3, 3, 3, 3, 4};
  const int expectCapacity[] = {0, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  for (int n = 1; n <= 9; ++n) {
    map.Add(RGB(n, n, n));
    EXPECT_EQ(map.BitsPerPixel(), expectBits[n]);
    EXPECT_EQ(map.Capacity(), expectCapacity[n]);
  }
  for (int n = 10; n <= 17; ++n) map.Add(RGB(n, n, n));
  EXPECT_EQ(map.Capacity(), 32);
  map.Add(RGB(3, 3, 3));
  // RGB(3,3,3) is now at both 2 and 17; IndexOf returns 17, and AddUnique returns that index
  // instead of adding a third copy.
  EXPECT_EQ(map.IndexOf(RGB(3, 3, 3)), 17);  // the search runs from the end
  EXPECT_EQ(map.AddUnique(RGB(3, 3, 3)), 17);
  EXPECT_EQ(map.IndexOf(RGB(99, 3, 3)), -1);
  // Deleting entry 0 shifts the rest down, so entry 0 becomes RGB(2,2,2) and the count drops to
  // 17, leaving 17 as an out-of-range index that Delete refuses.
  map.Delete(0);
  EXPECT_EQ(map.Colors(0), RGB(2, 2, 2));
  ExpectMessage([&] { map.Delete(17); }, "Invalid color index");
  std::vector<std::string> warnings;
  gif.OnWarning = [&](const TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  // Unlike Delete, an out-of-range read warns and returns entry 0 instead of throwing.
  EXPECT_EQ(map.Colors(40), RGB(2, 2, 2));
  EXPECT_EQ(warnings, std::vector<std::string>{"Invalid color index"});
  while (map.Count() < 256) map.Add(RGB(7, 7, 7));
  EXPECT_EQ(map.Capacity(), 256);
  // A 257th colour throws, and the count stays 256, so the map still reports 8 bits.
  ExpectMessage([&] { map.Add(0); }, "Color table overflow");
  EXPECT_EQ(map.BitsPerPixel(), 8);
}

TEST(GIFImage, FrameBoundsAndScreenSize) {
  TGIFImage gif;
  std::vector<std::string> warnings;
  gif.OnWarning = [&](const TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  // The screen starts empty, so a 10x5 frame grows it and warns about the logical screen size.
  TGIFSubImage* frame = AddFrame(gif, 10, 5, {RGB(0, 0, 0), RGB(1, 1, 1)}, std::vector<uint8_t>(50, 1));
  EXPECT_EQ(warnings, std::vector<std::string>{"Image exceeds Logical Screen size"});
  warnings.clear();
  EXPECT_EQ(gif.GetWidth(), 10);
  // The screen cannot shrink below the right or bottom edge of any frame; both refusals leave the
  // size unchanged.
  ExpectMessage([&] { gif.SetWidth(9); }, "Image width too small for contained frames");
  ExpectMessage([&] { gif.SetHeight(4); }, "Image height too small for contained frames");
  EXPECT_EQ(gif.GetWidth(), 10);
  gif.SetWidth(20);
  EXPECT_EQ(gif.GetWidth(), 20);
  // Moving the frame to left 15 puts its right edge at 25, past the 20-column screen, which then
  // grows to 25 and warns again.
  frame->SetLeft(15);  // the right edge moves to 25
  EXPECT_EQ(gif.GetWidth(), 25);
  // The recorded list shows the width refusal also reaching OnWarning before the growth warning,
  // while the height refusal does not appear.
  EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                "Image exceeds Logical Screen size"}));
  // A new size gives new zeroed pixels.
  EXPECT_EQ(frame->Pixels(0, 0), 1);
  // Changing the height reallocates the 10 * 6 = 60 pixel buffer, and the earlier pixel values do
  // not carry over.
  frame->SetHeight(6);
  EXPECT_EQ(frame->DataSize(), 60);
  EXPECT_EQ(frame->Pixels(9, 5), 0);
  ExpectMessage([&] { frame->Pixels(10, 0); }, "Invalid pixel coordinates");
  // 70000 does not fit the 16-bit descriptor field, while 65535 x 65535 fits the fields but is
  // refused as too large.
  ExpectMessage([&] { frame->SetBounds(0, 0, 70000, 1); }, "Invalid pixel coordinates");
  ExpectMessage([&] { frame->SetBounds(0, 0, 65535, 65535); }, "Image is too large");
  TGIFSubImage empty(&gif);
  ExpectMessage([&] { empty.NeedImage(); }, "Image is empty");
}

TEST(GIFImage, AssignCopiesFramesAndHandlersOnlyWhileCopying) {
  TGIFImage source;
  TGIFSubImage* frame = AddFrame(source, 4, 3, RandomColors(4, 9), MakePixels(4, 3, 4, Pattern::Noise, 9), true, 2, 1);
  auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(3);
  frame->Extensions.Add(std::move(gce));
  // These drawing and reduction settings are copied by Assign, but Compression is not.
  source.DrawOptions = doTransparent;
  source.ColorReduction = grGray4;
  source.Compression = gcRLE;
  std::vector<int> percents;
  // The handler fails on any message other than the copying one, and records only the
  // running-stage percentages.
  source.OnProgress = [&](TGraphic&, TProgressStage stage, int percent, const std::string& message) {
    EXPECT_EQ(message, "Copying...");
    if (stage == TProgressStage::psRunning) percents.push_back(percent);
  };
  TGIFImage copy;
  copy.Assign(&source);
  EXPECT_EQ(percents, std::vector<int>{100});
  // The handler is called while copying but is not handed on to the copy.
  EXPECT_FALSE(copy.OnProgress);
  // Removed so that later calls on source cannot reach a handler whose check accepts only the
  // copying message.
  source.OnProgress = nullptr;
  EXPECT_EQ(copy.DrawOptions, doTransparent);
  EXPECT_EQ(copy.ColorReduction, grGray4);
  EXPECT_EQ(copy.Compression, gcLZW);  // not copied
  ASSERT_EQ(copy.Images.Count(), 1);
  const TGIFSubImage& c = *copy.Images[0];
  EXPECT_TRUE(c.Transparent());
  ASSERT_NE(c.GraphicControlExtension(), nullptr);
  EXPECT_EQ(c.GraphicControlExtension()->TransparentColorIndex(), 3);
  // Expected from the oracle helpers decodes both images, so the frames must agree in indices,
  // colours and placement, not just in count.
  EXPECT_EQ(Expected(copy).frames, Expected(source).frames);
  copy.Compression = gcRLE;
  // With the same compression set on both, the copy writes byte for byte the same file as the
  // source.
  EXPECT_EQ(Save(copy), Save(source));
}

// Adding another GIF takes its first frame's own picture of its screen: its colours exactly, and its
// transparent pixels transparent (never a reduction of a true-colour drawing).
TEST(GIFImage, AddingAnotherGIFKeepsItsColoursAndTransparency) {
  // One case has the frame fill its screen and one places a smaller frame inside it, so pixels
  // outside any frame are covered as well.
  struct Case {
    const char* name;
    int screenWidth, screenHeight, left, top, width, height, transparent;
  } cases[] = {{"a frame covering the screen", 5, 4, 0, 0, 5, 4, 2}, {"a frame inside the screen", 6, 5, 2, 1, 3, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage source;
    source.Header.Width = uint16_t(c.screenWidth);
    source.Header.Height = uint16_t(c.screenHeight);
    const std::vector<TColor> colors = RandomColors(6, 17);
    const std::vector<uint8_t> pixels = MakePixels(c.width, c.height, 6, Pattern::Noise, 5);
    TGIFSubImage* frame = AddFrame(source, c.width, c.height, colors, pixels, false, c.left, c.top);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(uint8_t(c.transparent));
    frame->Extensions.Add(std::move(gce));
    // A second frame is added to show that only the first one is taken.
    AddFrame(source, 2, 2, RandomColors(3, 4), MakePixels(2, 2, 3, Pattern::Noise, 6));  // not taken

    TGIFImage dest;
    // Add returns the index of the new frame in dest, 0 here, and the frame it makes has the size
    // of the source's logical screen.
    ASSERT_EQ(dest.Add(&source), 0);
    const TGIFSubImage& added = *dest.Images[0];
    ASSERT_EQ(added.Width(), c.screenWidth);
    ASSERT_EQ(added.Height(), c.screenHeight);
    ASSERT_TRUE(added.Transparent());
    const uint8_t hidden = added.GraphicControlExtension()->TransparentColorIndex();
    int transparentPixels = 0;
    for (int y = 0; y < c.screenHeight; ++y)
      for (int x = 0; x < c.screenWidth; ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const uint8_t index = added.Data()[y * c.screenWidth + x];
        const bool inFrame = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
        // Outside the source frame sourceIndex is 0, so the expected colour there is entry 0 of
        // the source frame's table.
        const uint8_t sourceIndex = inFrame ? pixels[size_t((y - c.top) * c.width + x - c.left)] : 0;
        if (inFrame && sourceIndex == c.transparent) {
          EXPECT_EQ(index, hidden);
          ++transparentPixels;
        } else {
          // Only pixels that were transparent in the source may use the hidden index, so no
          // visible pixel can turn transparent.
          EXPECT_NE(index, hidden);
          EXPECT_EQ(added.ActiveColorMap().Entry(index), source.Images[0]->ColorMap.Entry(sourceIndex));
        }
      }
    EXPECT_GT(transparentPixels, 0);
  }
}

// A frame of extensions only, left by a damaged file in front of an image, is written without its graphic
// control extension: written there it would make the image after it transparent.
TEST(GIFImage, AFrameWithoutAnImageWritesNoGraphicControlExtension) {
  // A leading frame with extensions but no image, holding a transparent graphic control extension
  // and a comment.
  TGIFImage gif;
  auto loose = std::make_unique<TGIFSubImage>(&gif);
  auto gce = std::make_unique<TGIFGraphicControlExtension>(loose.get());
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(1);
  loose->Extensions.Add(std::move(gce));
  auto comment = std::make_unique<TGIFCommentExtension>(loose.get());
  comment->Text = {"kept"};
  loose->Extensions.Add(std::move(comment));
  gif.Add(std::move(loose));
  AddFrame(gif, 3, 2, RandomColors(4, 3), {0, 1, 2, 3, 1, 0});
  std::vector<std::string> warnings;
  TGIFImage again;
  again.OnWarning = [&](const TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
  TMemoryStream stream;
  // Saving and loading again shows what the writer left out: the reader gives no warnings and sees
  // one frame.
  gif.SaveToStream(stream);
  stream.SetPosition(0);
  again.LoadFromStream(stream);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  ASSERT_EQ(again.Images.Count(), 1);  // the comment now stands in front of the image, as in any file
  const TGIFSubImage& frame = *again.Images[0];
  // The graphic control extension was dropped, so the real image after it does not become
  // transparent, and only the comment remains.
  EXPECT_FALSE(frame.Transparent());
  ASSERT_EQ(frame.Extensions.Count(), 1);
  auto* kept = dynamic_cast<const TGIFCommentExtension*>(frame.Extensions[0]);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Text, std::vector<std::string>{"kept"});
}

TEST(GIFImage, RegisteredWithThePictureRegistryOnly) {
  // Registration happens when the imaging library initialises, so it must be called before the
  // lookups.
  InitImagingLibrary();
  // The lookup by extension ignores case: "x.GIF" and "x.gif" are both matched against the
  // registry entry "GIF".
  EXPECT_EQ(PictureClassForFile("x.GIF"), ClassOf<TGIFImage>());
  EXPECT_EQ(GraphicClassForFile("x.gif"), nullptr);
  bool found = false;
  for (const TPictureFormat& f : PictureFormats())
    if (f.ext == "GIF") found = f.description == "GIF Image";
  EXPECT_TRUE(found);
}

// ---- Other decoders ----

namespace {

// One file written for the external decoders: its size, how many colours, how the pixels are
// drawn, the encoder, and whether the rows are interlaced.
struct OracleCase {
  const char* name;
  int width, height, colors;
  Pattern pattern;
  TGIFCompression compression;
  bool interlaced;
};

// Covers both encoders with colour counts that are and are not powers of two, short and long runs,
// single-colour frames and interlacing with each encoder.
const OracleCase kOracleCases[] = {
    {"noise256-lzw", 211, 173, 256, Pattern::Noise, gcLZW, false},
    {"noise256-rle", 97, 61, 256, Pattern::Noise, gcRLE, false},
    {"noise2-lzw", 300, 41, 2, Pattern::Noise, gcLZW, false},
    {"noise16-lzw-interlaced", 77, 53, 16, Pattern::Noise, gcLZW, true},
    {"runs2-rle", 300, 40, 2, Pattern::Runs, gcRLE, false},
    {"runs5-rle", 123, 45, 5, Pattern::Runs, gcRLE, false},
    {"runs8-rle", 200, 50, 8, Pattern::Runs, gcRLE, false},
    {"runs16-rle", 255, 77, 16, Pattern::Runs, gcRLE, false},
    {"runs256-rle", 300, 100, 256, Pattern::Runs, gcRLE, false},
    {"longruns2-rle", 640, 200, 2, Pattern::LongRuns, gcRLE, false},
    {"longruns16-rle-interlaced", 500, 300, 16, Pattern::LongRuns, gcRLE, true},
    {"longruns256-rle", 700, 400, 256, Pattern::LongRuns, gcRLE, false},
    {"longruns256-lzw", 700, 400, 256, Pattern::LongRuns, gcLZW, false},
    {"solid16-rle", 640, 480, 16, Pattern::Solid, gcRLE, false},
    {"solid2-lzw", 640, 480, 2, Pattern::Solid, gcLZW, false},
    {"gradient5-lzw-interlaced", 33, 37, 5, Pattern::Gradient, gcLZW, true},
    {"gradient64-rle", 129, 67, 64, Pattern::Gradient, gcRLE, false},
};

// The same seed drives both the palette and the pixels, so a given case and seed always produce
// the same file.
TGIFImage& MakeOracleImage(TGIFImage& gif, const OracleCase& c, unsigned seed) {
  gif.Compression = c.compression;
  AddFrame(gif, c.width, c.height, RandomColors(c.colors, seed), MakePixels(c.width, c.height, c.colors, c.pattern, seed),
           c.interlaced);
  return gif;
}

void ExpectPillowMatches(const std::string& path, const TGIFImage& gif) {
  const Decoded pillow = DecodeWithPillow(path);
  // An empty error means Pillow decoded the file.
  ASSERT_EQ(pillow.error, "");
  const Frame mine = Expected(gif).frames[0];
  ASSERT_EQ(pillow.frames.size(), 1u);
  EXPECT_EQ(pillow.frames[0].indices, mine.indices);
  const std::vector<uint8_t>& pal = pillow.frames[0].palette;
  // Pillow may return a longer palette than the frame's table, so only the first Count() * 3 bytes
  // of each are compared.
  const size_t used = static_cast<size_t>(gif.Images[0]->ActiveColorMap().Count()) * 3;
  ASSERT_GE(pal.size(), used);
  EXPECT_EQ(std::vector<uint8_t>(pal.begin(), pal.begin() + static_cast<long>(used)),
            std::vector<uint8_t>(mine.palette.begin(), mine.palette.begin() + static_cast<long>(used)));
}

}  // namespace

TEST(GIFWriterOracles, GiflibReadsEveryFileToTheSameIndicesAndColors) {
#ifndef QUOREL_HAVE_GIFLIB
  GTEST_SKIP() << "giflib is not available";
#else
  TTempDir dir;
  // Seeds start at 101 and increase per case, the same sequence the Pillow and gifsicle tests use,
  // so all three check the same files.
  unsigned seed = 100;
  for (const OracleCase& c : kOracleCases) {
    TGIFImage gif;
    MakeOracleImage(gif, c, ++seed);
    const std::string path = dir.File(std::string(c.name) + ".gif");
    gif.SaveToFile(path);
    const Decoded giflib = DecodeWithGiflib(path);
    ASSERT_EQ(giflib.error, "") << c.name;
    const Decoded mine = Expected(gif);
    EXPECT_EQ(giflib.screenWidth, mine.screenWidth) << c.name;
    // Besides the screen width, the frames must agree in indices and colours.
    EXPECT_TRUE(giflib.frames == mine.frames) << c.name;
  }
#endif
}

TEST(GIFWriterOracles, PillowReadsEveryFileToTheSameIndicesAndColors) {
  if (PillowPython().empty()) GTEST_SKIP() << "Pillow is not available";
  TTempDir dir;
  unsigned seed = 100;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    MakeOracleImage(gif, c, ++seed);
    const std::string path = dir.File(std::string(c.name) + ".gif");
    gif.SaveToFile(path);
    ExpectPillowMatches(path, gif);
  }
}

TEST(GIFWriterOracles, GifsicleAcceptsAndGifdiffFindsNoDifferenceFromPillow) {
  if (!HaveProgram("gifsicle") || !HaveProgram("gifdiff") || PillowPython().empty())
    GTEST_SKIP() << "gifsicle, gifdiff or Pillow is not available";
  TTempDir dir;
  unsigned seed = 100;
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.name);
    TGIFImage gif;
    MakeOracleImage(gif, c, ++seed);
    // The two paths are reused, so each case overwrites the previous case's files.
    const std::string ours = dir.File("ours.gif"), theirs = dir.File("theirs.gif");
    gif.SaveToFile(ours);
    std::string out, err;
    // gifsicle must accept the file with exit status 0, print nothing to stderr and count exactly
    // one image.
    EXPECT_EQ(RunProgram({"gifsicle", "--info", ours}, &out, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("1 image"), std::string::npos) << out;
    const Frame mine = Expected(gif).frames[0];
    // Pillow writes a reference file from the same palette and indices, and gifdiff exits with 0
    // when the two show no difference.
    ASSERT_TRUE(WriteWithPillow(theirs, c.width, c.height, mine.palette, mine.indices, dir.File("pixels")));
    EXPECT_EQ(RunProgram({"gifdiff", ours, theirs}, &out, &err), 0) << out << err;
  }
}

TEST(GIFWriterOracles, InterlacedFramesOfEveryHeight) {
  // Frames 1 to 9 rows high (the short ones have empty interlace passes), both encoders.
  TTempDir dir;
  for (TGIFCompression compression : {gcLZW, gcRLE})
    for (int height = 1; height <= 9; ++height) {
      SCOPED_TRACE(testing::Message() << "height " << height << " compression " << int(compression));
      TGIFImage gif;
      gif.Compression = compression;
      // The pixel seed is the height, so each height gets its own noise, and the same path is
      // reused for each run.
      AddFrame(gif, 7, height, RandomColors(16, 3), MakePixels(7, height, 16, Pattern::Noise, unsigned(height)), true);
      const std::string path = dir.File("i.gif");
      gif.SaveToFile(path);
#ifdef QUOREL_HAVE_GIFLIB
      const Decoded giflib = DecodeWithGiflib(path);
      ASSERT_EQ(giflib.error, "");
      EXPECT_TRUE(giflib.frames == Expected(gif).frames);
#endif
      // The Pillow check runs only if a Python with Pillow was found, independently of giflib.
      if (!PillowPython().empty()) ExpectPillowMatches(path, gif);
    }
}

TEST(GIFWriterOracles, AnimationWithGlobalAndLocalTables) {
  TTempDir dir;
  TGIFImage gif;
  // Four global colours give a 4-entry global table, shared by the frames that have no table of
  // their own.
  for (TColor c : RandomColors(4, 11)) gif.Header.ColorMap.Add(c);
  gif.Header.Width = 40;
  gif.Header.Height = 30;
  gif.Header.BackgroundColorIndex = 2;
  // Frame 1: global colours, a loop extension and a delay.
  auto first = std::make_unique<TGIFSubImage>(&gif);
  first->SetBounds(0, 0, 40, 30);
  const std::vector<uint8_t> px1 = MakePixels(40, 30, 4, Pattern::Runs, 12);
  std::copy(px1.begin(), px1.end(), first->Data());
  auto loop = std::make_unique<TGIFAppExtNSLoop>(first.get());
  // Loops 0 is the value gifsicle reports as looping for ever.
  loop->Loops = 0;
  first->Extensions.Add(std::move(loop));
  auto gce = std::make_unique<TGIFGraphicControlExtension>(first.get());
  // The delay is in hundredths of a second, so 25 is reported as 0.25s.
  gce->Delay = 25;
  first->Extensions.Add(std::move(gce));
  gif.Add(std::move(first));
  // Frame 2: its own 200 colours at an offset, interlaced, transparent.
  TGIFSubImage* second = AddFrame(gif, 17, 11, RandomColors(200, 13), MakePixels(17, 11, 200, Pattern::Noise, 14), true, 5, 7);
  auto gce2 = std::make_unique<TGIFGraphicControlExtension>(second);
  gce2->SetTransparent(true);
  // Index 199 is the last of the 200 colours, and disposal 2 is what gifsicle reports as "disposal
  // background".
  gce2->SetTransparentColorIndex(199);
  gce2->SetDisposal(2);
  // Insert at 0 places the graphic control extension first in the frame's extension list.
  second->Extensions.Insert(0, std::move(gce2));
  // Frame 3: global colours again, a comment before it.
  TGIFSubImage* third = AddFrame(gif, 3, 2, {}, {0, 1, 2, 3, 2, 1}, false, 37, 28);
  auto comment = std::make_unique<TGIFCommentExtension>(third);
  comment->Text = {"third frame"};
  third->Extensions.Add(std::move(comment));
  const std::string path = dir.File("anim.gif");
  gif.SaveToFile(path);

#ifdef QUOREL_HAVE_GIFLIB
  const Decoded giflib = DecodeWithGiflib(path);
  ASSERT_EQ(giflib.error, "");
  EXPECT_EQ(giflib.screenWidth, 40);
  EXPECT_TRUE(giflib.frames == Expected(gif).frames);
#endif
  if (HaveProgram("gifsicle")) {
    std::string out, err;
    EXPECT_EQ(RunProgram({"gifsicle", "--info", "--extension-info", path}, &out, &err), 0);
    EXPECT_EQ(err, "");
    // The expected fragments match gifsicle's info output: frame count, loop, table sizes,
    // background index, placement, interlace, transparency, disposal, delay and the comment text.
    for (const char* text : {"3 images", "loop forever", "global color table [4]", "background 2",
                             "local color table [256]", "+ image #1 17x11 at 5,7 interlaced transparent 199",
                             "disposal background", "delay 0.25s", "third frame"})
      EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
}
