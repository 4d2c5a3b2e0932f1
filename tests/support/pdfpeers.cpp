/*
 * Runs poppler's command-line tools through RunProgram and parses what they print into plain
 * structs: pdfinfo's key lines, pdfimages' table, pdftoppm's binary PGM and pdftotext's
 * bounding-box markup. Each reader returns an empty result when its tool exits with a non-zero
 * status, so a test sees zero pages, no images or an empty page rather than an error. InkBox and
 * the two InkMismatch overloads then compare the dark pixels of a rendered page with the box a
 * test expects.
 */
#include "support/pdfpeers.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/testdirs.h"

namespace quorel {

bool HavePoppler() {
  return HaveProgram("pdfinfo") && HaveProgram("pdfimages") && HaveProgram("pdftoppm") && HaveProgram("pdftotext");
}

TPdfInfo ReadPdfInfo(const std::string& pdf) {
  std::string out;
  TPdfInfo info;
  if (RunProgram({"pdfinfo", pdf}, &out) != 0) return info;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Gives the text after Key and the spaces that follow it, or "" when the line does not start
    // with Key or has nothing after it; for "Pages:          3" that is "3".
    auto value = [&](const char* key) -> std::string {
      const size_t n = std::strlen(key);
      const size_t start = line.find_first_not_of(' ', n);
      if (line.compare(0, n, key) != 0 || start == std::string::npos) return {};
      return line.substr(start);
    };
    if (auto v = value("Title:"); !v.empty()) info.title = v;
    if (auto v = value("Pages:"); !v.empty()) info.pages = std::stoi(v);
    // For a line such as "Page size: 612 x 792 pts" the two numbers land in width and height and
    // the rest is ignored.
    if (auto v = value("Page size:"); !v.empty()) std::sscanf(v.c_str(), "%lf x %lf", &info.width, &info.height);
  }
  return info;
}

std::vector<TPdfImage> ReadPdfImages(const std::string& pdf) {
  std::string out;
  std::vector<TPdfImage> images;
  if (RunProgram({"pdfimages", "-list", pdf}, &out) != 0) return images;
  std::istringstream in(out);
  std::string line;
  // The table's first two lines are the column heading and the dashed rule, so data rows start on
  // the third.
  std::getline(in, line);  // heading
  std::getline(in, line);  // rule
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> t;
    for (std::string s; f >> s;) t.push_back(s);
    // Columns split on white space: 0 is the page, 3 and 4 the pixel size, 12 and 13 the x and y
    // ppi; a line with fewer than 14 fields is skipped.
    if (t.size() < 14) continue;
    images.push_back({std::stoi(t[0]), std::stoi(t[3]), std::stoi(t[4]), std::stoi(t[12]), std::stoi(t[13])});
  }
  return images;
}

TPixelBox TPdfPage::InkBox(TPixelBox within) const {
  if (within.Empty()) within = {0, 0, width, height};
  // Starts inverted (left = width, right = 0) so the first dark pixel sets every edge, and a
  // region without ink stays Empty().
  TPixelBox box{width, height, 0, 0};
  for (int y = std::max(0, within.top); y < std::min(height, within.bottom); ++y)
    for (int x = std::max(0, within.left); x < std::min(width, within.right); ++x)
      if (grey[size_t(y) * width + x] < 128) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

TPdfPage RenderPdfPage(const std::string& pdf, int page, const std::string& folder, int dpi) {
  TPdfPage result;
  const std::string prefix = folder + "/page" + std::to_string(page);
  const std::string n = std::to_string(page);
  if (RunProgram({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-f", n, "-l", n, "-singlefile", pdf, prefix}) != 0)
    return result;
  // With -singlefile pdftoppm adds no page number to the name, so the output is exactly
  // prefix.pgm.
  std::ifstream in(prefix + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> result.width >> result.height >> maxval;
  // Consumes the single white-space byte that ends the PGM header; the raw one-byte rows follow
  // it.
  in.get();
  // A missing file, another format or a zero size gives a default page of size 0 with no pixels.
  if (magic != "P5" || result.width <= 0 || result.height <= 0) return {};
  result.grey.resize(size_t(result.width) * result.height);
  in.read(reinterpret_cast<char*>(result.grey.data()), std::streamsize(result.grey.size()));
  return result;
}

namespace {

std::string InkText(const TPixelBox& box, const TPixelBox& expected) {
  std::ostringstream o;
  o << "ink " << box.left << "," << box.top << "-" << box.right << "," << box.bottom << " expected " << expected.left
    << "," << expected.top << "-" << expected.right << "," << expected.bottom;
  return o.str();
}

}  // namespace

std::string InkMismatch(const TPixelBox& box, const TPixelBox& expected) {
  // Left and top must match exactly; right and bottom may be one more. Expected 50,25-150,125
  // accepts a right of 150 or 151 but not 149.
  const bool same = box.left == expected.left && box.top == expected.top &&
                    (box.right == expected.right || box.right == expected.right + 1) &&
                    (box.bottom == expected.bottom || box.bottom == expected.bottom + 1);
  return same ? std::string() : InkText(box, expected);
}

std::string InkMismatch(const TPixelBox& box, const TPixelBox& expected, int tolerance) {
  const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  const bool same = near(box.left, expected.left) && near(box.top, expected.top) &&
                    near(box.right, expected.right) && near(box.bottom, expected.bottom);
  return same ? std::string() : InkText(box, expected);
}

std::vector<TPdfWord> ReadPdfWords(const std::string& pdf) {
  std::string out;
  std::vector<TPdfWord> words;
  if (RunProgram({"pdftotext", "-bbox", pdf, "-"}, &out) != 0) return words;
  // <page width=...> opens a page; <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>.
  int page = 0;
  // Each "<page " tag raises the counter, so words get 1-based page numbers; after a word the scan
  // jumps to its "</word>".
  for (size_t at = 0; at < out.size();) {
    const size_t tag = out.find('<', at);
    if (tag == std::string::npos) break;
    if (out.compare(tag, 6, "<page ") == 0) {
      ++page;
    } else if (out.compare(tag, 6, "<word ") == 0) {
      TPdfWord w;
      w.page = page;
      const size_t close = out.find('>', tag);
      std::sscanf(out.c_str() + tag, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin, &w.yMin,
                  &w.xMax, &w.yMax);
      const size_t end = out.find("</word>", close);
      // The text is taken as written between the tag's '>' and "</word>", with no entity decoding.
      w.text = out.substr(close + 1, end - close - 1);
      words.push_back(w);
      at = end;
      continue;
    }
    at = tag + 1;
  }
  return words;
}

}  // namespace quorel
