#pragma once
// PCX files and DCX files (a table of up to 1023 page offsets followed by the pages, each a complete
// PCX file), through the PCX codec.
#include "imaging/dibgraphic.h"

namespace quorel {

class TPcxGraphic : public TDibGraphic {
public:
  const char* ClassName() const override { return "TPcxGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TPcxGraphic>(); }

  void ReadImage(TStream& stream, int imageIndex) override;
  // Writes the image as PCX at the stream's position; the stream is left at the end of the image.
  void SaveToStream(TStream& stream) override;
};

class TDcxGraphic : public TPcxGraphic {
public:
  static constexpr uint32_t kMagic = 987654321;  // 0x3ADE68B1
  static constexpr int kTableEntries = 1024;     // the last one always stays 0
  static constexpr int kMaxPages = kTableEntries - 1;
  static constexpr int64_t kHeaderSize = 4 + 4 * kTableEntries;

  const char* ClassName() const override { return "TDcxGraphic"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TDcxGraphic>(); }

  int GetImageCount(TStream& stream) override;
  // Reads page ImageIndex (1-based).
  void ReadImage(TStream& stream, int imageIndex) override;
  // Writes a DCX file of one page.
  void SaveToStream(TStream& stream) override;
  // Adds the image as a new last page of the DCX file that fills the stream (an empty stream gets a new
  // file); the stream is left at its end.
  void AppendToStream(TStream& stream) override;
};

// Register PCX and PCC ("ZSoft PC Paintbrush"), and DCX ("DCX file").
void RegisterPcxFormat();
void RegisterDcxFormat();

}  // namespace quorel
