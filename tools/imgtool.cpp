// imgtool: loads and saves pictures through the image library, for tests that compare our files and
// pixels with other tools'.
//   imgtool info FILE               WIDTHxHEIGHT FORMAT XDPIxYDPI IMAGES
//   imgtool ppm FILE [INDEX]        image INDEX (1-based) as binary PPM on standard output
//   imgtool convert IN OUT [INDEX]  loads IN and saves OUT, formats chosen by extension (.ico: an icon of
//                                   the system icon size)
// Any error: its message on standard error and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/icongraphic.h"
#include "imaging/registry.h"

using namespace quorel;

namespace {

const char* FormatToken(TImageFormat f) {
  static const char* const names[] = {"ifBlackWhite", "ifGray16", "ifGray256", "ifColor16", "ifColor256", "ifTrueColor"};
  return f <= ifTrueColor ? names[f] : "?";
}

int ParseIndex(const char* s) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!end || *end || v < 1 || v > 1000000) throw Exception(std::string("Invalid image index: ") + s);
  return static_cast<int>(v);
}

// Loads image INDEX of a file as a TDibGraphic, through the library's format list or, for picture kinds
// outside it (GIF), through the picture registry.
std::unique_ptr<TDibGraphic> Load(const std::string& path, int index, int* imageCount) {
  if (GraphicClassForFile(path)) {
    std::unique_ptr<TDibGraphic> dib = CreateGraphicForFile(path);
    TMemoryStream stream;
    stream.LoadFromFile(path);
    if (imageCount) {
      *imageCount = dib->GetImageCount(stream);
      stream.SetPosition(0);
    }
    dib->ImageIndex = index;
    dib->LoadFromStream(stream);
    return dib;
  }
  std::unique_ptr<TGraphic> picture = LoadPictureFromFile(path);
  if (auto* dib = dynamic_cast<TDibGraphic*>(picture.get())) {
    picture.release();
    if (imageCount) *imageCount = 1;
    return std::unique_ptr<TDibGraphic>(dib);
  }
  auto dib = std::make_unique<TDibGraphic>();
  dib->Assign(picture.get());
  if (imageCount) *imageCount = 1;
  return dib;
}

// Saves Image under Path in the format of its extension; Image may be left empty.
void Save(TDibGraphic& image, const std::string& path) {
  if (LowerCase(ExtractFileExt(path)) == ".ico") {
    TIconGraphic icon;
    icon.Assign(&image);
    icon.SaveToFile(path);
    return;
  }
  if (GraphicClassForFile(path)) {
    // The loaded picture is not needed again: its pixels move to the writer instead of being copied.
    std::unique_ptr<TDibGraphic> out = CreateGraphicForFile(path);
    out->AssignTaking(image);
    out->SaveToFile(path);
    return;
  }
  TGraphicClass cls = PictureClassForFile(path);
  if (!cls)
    throw EOstrivoError(
        Format("Graphic files of %s format are not supported or not registered", ExtractFileExt(path).c_str()));
  std::unique_ptr<TGraphic> out = cls->Create();
  out->Assign(&image);
  out->SaveToFile(path);
}

void WritePpm(const TDibGraphic& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  std::printf("P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3), rgb(bgr.size());
  for (int y = 0; y < h; ++y) {
    ReadRowBgr(image, y, bgr.data());
    for (int x = 0; x < w; ++x) {
      rgb[3 * x] = bgr[3 * x + 2];
      rgb[3 * x + 1] = bgr[3 * x + 1];
      rgb[3 * x + 2] = bgr[3 * x];
    }
    std::fwrite(rgb.data(), 1, rgb.size(), stdout);
  }
  if (std::fflush(stdout) != 0) throw EWriteError("Stream write error");
}

int Usage() {
  std::fprintf(stderr,
               "usage: imgtool info FILE\n"
               "       imgtool ppm FILE [INDEX]\n"
               "       imgtool convert IN OUT [INDEX]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  try {
    InitImagingLibrary();
    RegisterBitmapFormatIfMissing();
    const std::string cmd = argv[1];
    if (cmd == "info" && argc == 3) {
      int count = 1;
      std::unique_ptr<TDibGraphic> image = Load(argv[2], 1, &count);
      std::printf("%dx%d %s %dx%d %d\n", image->GetWidth(), image->GetHeight(), FormatToken(image->ImageFormat()),
                  image->XDpi(), image->YDpi(), count);
      return 0;
    }
    if (cmd == "ppm" && (argc == 3 || argc == 4)) {
      std::unique_ptr<TDibGraphic> image = Load(argv[2], argc == 4 ? ParseIndex(argv[3]) : 1, nullptr);
      if (image->IsEmpty()) throw EOstrivoError("The image is empty");
      WritePpm(*image);
      return 0;
    }
    if (cmd == "convert" && (argc == 4 || argc == 5)) {
      std::unique_ptr<TDibGraphic> image = Load(argv[2], argc == 5 ? ParseIndex(argv[4]) : 1, nullptr);
      if (image->IsEmpty()) throw EOstrivoError("The image is empty");
      Save(*image, argv[3]);
      return 0;
    }
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "Unknown error\n");
    return 1;
  }
}
