#pragma once
// Reading PDF files with poppler's tools, for tests that print: the document's title, pages and page
// size (pdfinfo), the pictures of each page (pdfimages -list), where ink lies on a rendered page
// (pdftoppm) and where words stand (pdftotext -bbox).
#include <string>
#include <vector>

namespace quorel {

// True when pdfinfo, pdfimages, pdftoppm and pdftotext are there.
bool HavePoppler();

struct TPdfInfo {
  std::string title;
  int pages = 0;
  double width = 0, height = 0;  // points
};
TPdfInfo ReadPdfInfo(const std::string& pdf);

// One picture of the document: its page (1-based), pixel size and resolution as pdfimages rounds it.
struct TPdfImage {
  int page = 0, width = 0, height = 0, xPpi = 0, yPpi = 0;
};
std::vector<TPdfImage> ReadPdfImages(const std::string& pdf);

// A box of pixels, right and bottom exclusive; empty when Right <= Left.
struct TPixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

// A page (1-based) rendered in grey at Dpi dots per inch: its size and pixels, top row first.
struct TPdfPage {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;
  // The bounding box of the dark pixels (below 128) inside Within (the whole page when empty).
  TPixelBox InkBox(TPixelBox within = {}) const;
};
// Renders page Page of Pdf with pdftoppm into Folder.
TPdfPage RenderPdfPage(const std::string& pdf, int page, const std::string& folder, int dpi = 100);

// Ink boxes from poppler's renderer may reach one pixel past a picture's right and bottom edges; the
// text of an expectation failure, or "" when Box is Expected within that.
std::string InkMismatch(const TPixelBox& box, const TPixelBox& expected);
// The same with every edge allowed Tolerance pixels either way (a picture scaled down by the printer).
std::string InkMismatch(const TPixelBox& box, const TPixelBox& expected, int tolerance);

// One word of the document and its box in points (pdftotext -bbox).
struct TPdfWord {
  int page = 0;
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<TPdfWord> ReadPdfWords(const std::string& pdf);

}  // namespace quorel
