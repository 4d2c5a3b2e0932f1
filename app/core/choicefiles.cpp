/*
 * Reads and writes the small text files that hold choices. A read takes at most one byte past the
 * limit from the file's start, drops a UTF-8 byte-order mark, splits on line feeds, strips
 * trailing carriage returns and blanks, then parses numbers strictly. A write ends each line with
 * CR LF, passes through WriteStateFileAtomic, and reports every failure as EFCreateError.
 */
#include "app/core/choicefiles.h"

#include <charconv>
#include <cstdint>
#include <cmath>

#include "framework/exceptions.h"
#include "framework/streams.h"

namespace quorel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsPlainUtf8Text(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Control characters other than tab, line feed and carriage return, and DEL, make the text
      // not plain.
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    // The lead byte gives the length and its payload bits: C3 A9 has length 2 and payload 3, and
    // the continuation adds 0x29, giving 0xE9; a stray continuation byte or F8 and above fails.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not UTF-8.
    static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 minimum for two bytes, so it is refused as overlong.
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  try {
    WriteStateFileAtomic(path, [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
  } catch (const EFCreateError&) {
    throw;
  } catch (const EWriteError& e) {
    throw EFCreateError(e.what());  // it names the file and the system's reason already
  } catch (const Exception& e) {
    // A write that fails half way (a full disk) names the file like a failed create does.
    throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), e.what()));
  }
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path, size_t count) {
  // One byte more than the limit tells a file that is exactly at the limit from one that is longer.
  std::optional<std::string> data = ReadPlainFileHead(path, kMaxChoiceFileBytes + 1);
  if (!data) return std::nullopt;
  std::string_view rest(*data);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  // Getting limit + 1 bytes means the file goes on, so a last line without a line feed may be cut
  // short and is refused below.
  const bool whole = data->size() <= kMaxChoiceFileBytes;
  std::vector<std::string> lines;
  // Stops after Count lines or at the end of the data; fewer lines than asked is left for the
  // caller to judge.
  while (lines.size() < count && !rest.empty()) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos && !whole) return std::nullopt;  // the line goes on past the limit
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::optional<std::vector<std::string>> lines = ReadLines(path, 1);
  if (!lines || lines->empty() || lines->front().empty()) return std::nullopt;
  return lines->front();
}

std::optional<int> ParseInt(std::string_view text) {
  text = Trimmed(text);
  // from_chars takes no leading '+', so one is skipped: "+7" gives 7, "+-7" fails, "7x" fails
  // because parsing stops short, and a value beyond int fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  std::string s(Trimmed(text));
  // A comma becomes the point only when there is no dot: "2,5" gives 2.5, and "1.000,5" fails at
  // the comma.
  if (s.find('.') == std::string::npos)
    if (const size_t comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  std::string_view v(s);
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double value = 0;
  // The fixed format allows no exponent, so "1e3" stops after the 1 and fails; isfinite rejects
  // "inf" and "nan", which from_chars still parses.
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::fixed);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ReadIntLine(const std::string& path, int min, int max) {
  std::optional<std::string> line = ReadFirstLine(path);
  if (!line) return std::nullopt;
  std::optional<int> value = ParseInt(*line);
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

std::optional<double> ReadDecimalLine(const std::string& path) {
  std::optional<std::string> line = ReadFirstLine(path);
  return line ? ParseDecimal(*line) : std::nullopt;
}

std::optional<std::vector<int>> ReadIntLines(const std::string& path, size_t count) {
  std::optional<std::vector<std::string>> lines = ReadLines(path, count);
  // A file with fewer than Count lines gives nothing rather than a partial list.
  if (!lines || lines->size() < count) return std::nullopt;
  std::vector<int> values;
  for (const std::string& line : *lines) {
    std::optional<int> value = ParseInt(line);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // A line break inside a value would split it into two lines on reading.
    if (line.find_first_of("\r\n") != std::string::npos)
      throw EFCreateError(Format("Cannot create file \"%s\". A line holds a line break", path.c_str()));
    // CR LF ends every line, the last one included.
    text += line + "\r\n";
  }
  WriteFileBytes(path, text);
}

void WriteLine(const std::string& path, const std::string& line) { WriteLines(path, {line}); }

}  // namespace quorel
