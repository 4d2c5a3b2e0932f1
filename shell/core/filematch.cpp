#include "shell/core/filematch.h"

#include <cstdint>
#include <vector>

#include "shell/core/utf8.h"

namespace quorel {

namespace {

// Characters of a decoded text. A byte outside a valid UTF-8 sequence becomes kInvalidBase + byte, so it
// equals only the same stray byte; kEnd stands for the end of the text.
constexpr uint32_t kInvalidBase = 0x110000;
constexpr uint32_t kEnd = 0xFFFFFFFF;

std::vector<uint32_t> Decode(std::string_view text) {
  std::vector<uint32_t> out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = Utf8SequenceAt(text, i, &cp);
    out.push_back(len ? cp : kInvalidBase + static_cast<unsigned char>(text[i]));
    i += len ? len : 1;
  }
  out.push_back(kEnd);
  return out;
}

uint32_t UpperAscii(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

enum MaskClass { mcOne, mcRun, mcDot, mcEnd, mcLiteral };
enum NameClass { ncOrdinary, ncEnd, ncDot };
enum Action { aBoth, aName, aMask, aFail, aMatch, aCompare };

constexpr Action kActions[5][3] = {
    //            ordinary  end      "."
    /* "?"  */ {aBoth, aFail, aFail},
    /* "*"  */ {aName, aMask, aMask},
    /* "."  */ {aFail, aMask, aBoth},
    /* end  */ {aFail, aMatch, aName},
    /* lit. */ {aCompare, aFail, aFail},
};

MaskClass ClassOfMask(uint32_t c) {
  switch (c) {
    case '?': return mcOne;
    case '*': return mcRun;
    case '.': return mcDot;
    case kEnd: return mcEnd;
    default: return mcLiteral;
  }
}

NameClass ClassOfName(uint32_t c) { return c == kEnd ? ncEnd : c == '.' ? ncDot : ncOrdinary; }

}  // namespace

bool MatchesMask(std::string_view maskText, std::string_view nameText, int* position) {
  const std::vector<uint32_t> mask = Decode(maskText), name = Decode(nameText);
  size_t m = 0, n = 0;
  while (true) {
    if (mask[m] == '*') {
      // The literal after the run: up to the next ".", "*", "?" or the end of the mask.
      size_t end = m + 1;
      while (mask[end] != '.' && mask[end] != '*' && mask[end] != '?' && mask[end] != kEnd) ++end;
      const size_t len = end - (m + 1);
      bool begins = len > 0;
      for (size_t k = 0; begins && k < len; ++k)
        begins = name[n + k] != kEnd && UpperAscii(name[n + k]) == UpperAscii(mask[m + 1 + k]);
      if (begins) ++m;
    }
    switch (kActions[ClassOfMask(mask[m])][ClassOfName(name[n])]) {
      case aBoth: ++m, ++n; break;
      case aName: ++n; break;
      case aMask: ++m; break;
      case aMatch: return true;
      case aCompare:
        if (UpperAscii(mask[m]) != UpperAscii(name[n])) {
          if (position) *position = static_cast<int>(n) + 1;
          return false;
        }
        ++m, ++n;
        break;
      case aFail:
        if (position) *position = static_cast<int>(n) + 1;
        return false;
    }
  }
}

}  // namespace quorel
