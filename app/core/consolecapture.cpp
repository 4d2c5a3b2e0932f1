/*
 * Implements the console-capture rules declared in consolecapture.h: recognising terminal windows,
 * naming and writing the numbered text files, measuring the text picture, and filtering clipboard
 * echoes. The file and text helpers are independent of one another. TClipboardEchoes is driven by
 * the caller: Captured, Wrote, Emptied and Printed mark work under way, Done closes it with a
 * timestamp, and IsNewCopy then judges each later clipboard content against the kept fingerprints
 * and times.
 */
#include "app/core/consolecapture.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "app/core/autosave.h"
#include "app/core/choicefiles.h"
#include "app/core/workfiles.h"
#include "framework/userfolders.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"

namespace quorel {

namespace {

// The terminal emulators, by their WM_CLASS class in lower case.
constexpr std::array<std::string_view, 13> kConsoleClasses = {
    "xterm",        "uxterm",         "urxvt",         "konsole",   "gnome-terminal-server",
    "xfce4-terminal", "mate-terminal", "lxterminal",    "qterminal", "terminator",
    "tilix",        "alacritty",      "kitty",
};

// lstat, not stat, so a link counts as taken even when it points nowhere.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Characters of a UTF-8 line: every byte but the continuation bytes.
int CharacterCount(const std::string& line) {
  // Continuation bytes have the form 10xxxxxx; "é" is two bytes but counts once.
  return static_cast<int>(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

bool IsConsoleClass(const std::string& className) {
  const std::string lower = LowerCaseName(className);
  return std::find(kConsoleClasses.begin(), kConsoleClasses.end(), lower) != kConsoleClasses.end();
}

std::string MakeDosTextFileName(const std::string& dir) {
  // If dostext1.txt and dostext2.txt exist, the result is dostext3.txt.
  for (int n = 1;; ++n) {
    const std::string name = dir + "/dostext" + std::to_string(n) + ".txt";
    if (!Exists(name)) return name;
  }
}

std::string DosTextFolder() {
  std::string folder = ReadFirstLine(WorkFolderPath(kDosPathFile)).value_or("");
  if (folder.empty()) return HomeFolder();
  // Only one slash is removed, and a lone "/" is kept as the root.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string WriteDosTextFile(const std::string& folder, std::string_view text) {
  const std::string name = MakeDosTextFileName(folder);
  std::string bytes(text);
  // A bare LF, not the CR LF of the choice files.
  bytes += '\n';
  WriteFileBytes(name, bytes);
  return name;
}

bool IsRefusedTextFolder(const std::string& folder, const std::string& programFolder,
                         const std::string& workFolder) {
  return IsInsideFolder(folder, programFolder) || IsInsideFolder(folder, workFolder);
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Stepping past the final LF ends the loop, so "a\r\nb\n" gives ["a","b"] while "\n" gives
    // [""].
    start = end + 1;
  }
  return lines;
}

bool TextPictureFits(int64_t width, int64_t height) {
  // The side limits are checked first, which keeps the stride-times-height product small.
  if (width < 1 || height < 1 || width > kMaxTextPictureSide || height > kMaxTextPictureSide) return false;
  return DibRowStride(width, 32) * height <= kMaxImageBytes;
}

TTextGrid TextPictureGrid(const std::vector<std::string>& lines) {
  // For 30 lines whose longest is 100 characters, the grid is 100 x 30; for 3 short lines it is 80
  // x 26.
  TTextGrid grid{kTextPictureColumns, std::max(kTextPictureRows, static_cast<int>(lines.size()))};
  for (const std::string& line : lines) grid.columns = std::max(grid.columns, CharacterCount(line));
  return grid;
}

uint64_t TextFingerprint(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair and a lone CR both become one LF.
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  // The shift clears the low bit, so every text fingerprint is even.
  return uint64_t(std::hash<std::string>{}(lines)) << 1;
}

void TClipboardEchoes::Keep(std::deque<uint64_t>& contents, uint64_t content) {
  // Removing an earlier copy first moves a repeated content to the newest end, so it is dropped
  // last.
  std::erase(contents, content);
  contents.push_back(content);
  if (contents.size() > kKept) contents.pop_front();
}

void TClipboardEchoes::Captured(uint64_t content) {
  Keep(captured_, content);
  working_ = true;
}

void TClipboardEchoes::Wrote(uint64_t content) {
  Keep(written_, content);
  working_ = changing_ = true;
}

void TClipboardEchoes::Emptied() { working_ = changing_ = true; }

void TClipboardEchoes::Printed() { working_ = true; }

void TClipboardEchoes::Done(TTime now) {
  // When nothing was done since the previous Done, the earlier times stay untouched.
  if (!std::exchange(working_, false)) return;
  lastWork_ = now;
  if (!std::exchange(changing_, false)) return;
  lastChange_ = now;
  answerDue_ = true;
}

bool TClipboardEchoes::Within(const std::optional<TTime>& since, TTime now) {
  return since && now - *since <= kEchoWindow;
}

bool TClipboardEchoes::IsNewCopy(uint64_t content, TTime now, bool inTerminal) {
  // The pending answer is consumed here, before the early returns, so even a rejected content uses
  // it up.
  const bool answer = std::exchange(answerDue_, false) && Within(lastChange_, now);
  if (std::find(written_.begin(), written_.end(), content) != written_.end()) return false;
  if (Within(lastWork_, now) && std::find(captured_.begin(), captured_.end(), content) != captured_.end())
    return false;
  return inTerminal || !answer;
}

}  // namespace quorel
