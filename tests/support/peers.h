#pragma once
// Pixels exchanged with other programs (ImageMagick, netpbm, Pillow) for tests that compare our files
// with theirs: a plain RGB image, binary PNM reading and writing, and runners for the peer tools.
#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

// Top row first, three bytes red, green, blue per pixel.
struct TRgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
  friend bool operator==(const TRgbImage&, const TRgbImage&) = default;
};

// A small image whose pixels vary in every row and column, from a palette of Colors colours (0: any).
TRgbImage PatternImage(int width, int height, int colors, unsigned seed = 1);
// The same image with every colour replaced by its grey value (red = green = blue).
TRgbImage GreyImage(const TRgbImage& image);
// Index of the first differing pixel as "x,y: r g b vs r g b", or "" when equal (sizes compared too).
std::string FirstDifference(const TRgbImage& a, const TRgbImage& b);

// Binary PNM: P4, P5 and P6 with one-byte samples are read (scaled to 0-255); P6 is written.
bool ParsePnm(const std::string& bytes, TRgbImage* out);
std::string MakePpm(const TRgbImage& image);

// The number of pixels that differ between two picture files by ImageMagick's compare ("" when it
// cannot compare them, as for different sizes).
std::string DifferentPixels(const std::string& a, const std::string& b);
// A picture file's size as "WxH" by ImageMagick's identify.
std::string PictureSize(const std::string& file);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs a converter that writes its image to standard output and decodes that PNM. False when the
// program fails or prints something that is not a PNM.
bool ReadWithProgram(const std::vector<std::string>& argv, TRgbImage* out);
// Runs a program whose standard output is a file (netpbm writers) into Path.
bool RunToFile(const std::vector<std::string>& argv, const std::string& path);

// True when a Python with Pillow is there.
bool HavePillow();
// Pillow opens Path and hands back its pixels as RGB.
bool PillowRead(const std::string& path, TRgbImage* out);
// Pillow runs a script with "im" the image read from Source (a PPM); the script saves it to "dst".
bool PillowScript(const std::string& source, const std::string& dst, const std::string& script);

}  // namespace quorel
