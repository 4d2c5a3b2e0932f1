// Drag data, drop reading, drop effects and drag scrolling.
#include "shell/core/dragdrop.h"

#include <cctype>

#include "shell/core/filetransfer.h"
#include "shell/core/shellnamespace.h"

namespace quorel {

namespace {

// '/' is kept literal so path separators stay readable in the URL.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// Returns -1 for any character that is not a hex digit, which the caller treats as a broken
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The decoded path of one file: URL, or nothing.
std::optional<std::string> FileUrlPath(std::string_view url) {
  constexpr std::string_view scheme = "file:";
  // Compared case-insensitively, so "FILE:" is accepted too.
  if (url.size() < scheme.size()) return std::nullopt;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
  url.remove_prefix(scheme.size());
  if (url.starts_with("//")) {
    url.remove_prefix(2);
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    url.remove_prefix(slash);
  }
  if (url.empty() || url[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '?' || url[i] == '#') return std::nullopt;  // a file name would have been encoded
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    // An escape needs two characters after '%': "/a%4" is refused. "%2F" decodes to '/'.
    if (i + 2 >= url.size()) return std::nullopt;
    const int hi = HexValue(url[i + 1]), lo = HexValue(url[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // A decoded NUL, as from "%00", refuses the whole URL.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // A text ending in "\n" gives no trailing empty line because the loop stops once the text is
  // used up. Empty lines in the middle are kept, and one '\r' before each '\n' is removed.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string PathToFileUrl(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

std::vector<std::string> ParseUriList(std::string_view uriList) {
  std::vector<std::string> paths;
  for (const std::string_view line : Lines(uriList)) {
    // Lines whose URL FileUrlPath refuses are dropped without a trace, so the result can be
    // shorter than the list.
    if (line.empty() || line[0] == '#') continue;
    if (auto path = FileUrlPath(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::string GnomeCopiedFiles(const std::vector<std::string>& paths, bool cut) {
  // The first line is "cut" or "copy", followed by one URL per path. No newline follows the last
  // one.
  std::string text = cut ? "cut" : "copy";
  for (const std::string& path : paths) text += "\n" + PathToFileUrl(path);
  return text;
}

std::optional<TCopiedFiles> ParseGnomeCopiedFiles(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // The first line must be exactly "copy" or "cut". Later lines that are not local file URLs are
  // skipped, so the result may hold no paths.
  if (lines.empty() || (lines[0] != "copy" && lines[0] != "cut")) return std::nullopt;
  TCopiedFiles files;
  files.cut = lines[0] == "cut";
  for (size_t i = 1; i < lines.size(); ++i)
    if (auto path = FileUrlPath(lines[i])) files.paths.push_back(std::move(*path));
  return files;
}

// The block holds every item. Items whose absolute list (folder + item) has no path appear in none
// of the three text forms. uriList ends lines with "\r\n", text with "\n".
TDragData MakeDragData(const TShellNamespace& ns, const TItemIdList& folder, std::span<const TItemIdList> items) {
  TDragData data;
  data.idList = MakeIdListArray({folder, std::vector<TItemIdList>(items.begin(), items.end())});
  for (const TItemIdList& item : items) {
    const auto path = ns.PathOf(folder + item);
    if (!path) continue;
    data.paths.push_back(*path);
    data.uriList += PathToFileUrl(*path) + "\r\n";
    data.text += *path + "\n";
  }
  return data;
}

std::optional<TDroppedItems> ReadDroppedItems(const TShellNamespace& ns, const std::vector<uint8_t>* idList,
                                              std::string_view uriList) {
  TDroppedItems dropped;
  // Once a block is present, the uri-list is ignored even when the block is malformed or empty.
  if (idList) {
    auto array = ReadIdListArray(*idList);
    if (!array || array->items.empty()) return std::nullopt;
    dropped.fromIdList = true;
    dropped.folder = std::move(array->folder);
    dropped.items = std::move(array->items);
    // paths can end up shorter than items, since only items with a path add one.
    for (const TItemIdList& item : dropped.items)
      if (auto path = ns.PathOf(dropped.folder + item)) dropped.paths.push_back(std::move(*path));
    return dropped;
  }
  dropped.paths = ParseUriList(uriList);
  if (dropped.paths.empty()) return std::nullopt;
  return dropped;
}

uint32_t GetDropEffects(const TShellNamespace& ns, const std::vector<uint8_t>* idList) {
  // Without the block the drag comes from elsewhere, so all three effects are offered.
  if (!idList) return kAllDropEffects;
  const auto array = ReadIdListArray(*idList);
  if (!array || array->items.empty()) return deNone;
  const auto folder = ns.Bind(array->folder);
  if (!folder) return deNone;
  const auto attributes = folder->GetAttributesOf(array->items, kAllDropEffects);
  // The folder's answer is masked to the three effect bits, so other attribute bits never leak out
  // as effects.
  return attributes ? (*attributes & kAllDropEffects) : deNone;
}

std::pair<TItemIdList, TItemIdList> SplitIDList(const TItemIdList& absolute) {
  return {absolute.Parent(), absolute.Last()};
}

std::unique_ptr<TShellFolder> BindToFolder(const TShellNamespace& ns, const TItemIdList& absolute) {
  return ns.Bind(absolute);
}

std::string GetUIObjectOfPIDL(const TShellNamespace& ns, const TItemIdList& absolute) {
  const std::unique_ptr<TShellFolder> folder = BindToFolder(ns, absolute);
  // An empty string also stands for "no folder to drop into".
  return folder ? folder->Path() : std::string();
}

std::string GetDesktopDropTarget(const TShellNamespace& ns) {
  const std::optional<TItemIdList> desktop = ns.ParsePath(ns.DesktopDir());
  return desktop ? GetUIObjectOfPIDL(ns, *desktop) : std::string();
}

bool SameFileSystem(TFileOperationBackend& backend, const std::vector<std::string>& sources,
                    const std::string& target) {
  TFileOpStat folder;
  // The target is stat-ed following links, each source without, so a link counts where it lies
  // rather than where it points. Any failed stat answers false, which makes ChooseDropEffect
  // prefer copy.
  if (backend.Stat(target, true, folder) != 0) return false;
  for (const std::string& source : sources) {
    TFileOpStat st;
    if (backend.Stat(source, false, st) != 0 || st.dev != folder.dev) return false;
  }
  return true;
}

// With copy and move allowed, same file system and no keys, the result is move. With only link
// allowed across file systems, copy is preferred but missing, so the loop gives link. Ctrl with
// copy not allowed gives none.
uint32_t ChooseDropEffect(uint32_t allowed, bool sameFileSystem, bool ctrl, bool shift) {
  allowed &= kAllDropEffects;
  if (ctrl || shift) {
    const uint32_t wanted = ctrl && shift ? deLink : ctrl ? deCopy : deMove;
    return (allowed & wanted) ? wanted : deNone;
  }
  const uint32_t preferred = sameFileSystem ? deMove : deCopy;
  if (allowed & preferred) return preferred;
  for (const uint32_t effect : {deCopy, deMove, deLink})
    if (allowed & effect) return effect;
  return deNone;
}

TDragAction QueryContinueDrag(bool escapePressed, uint32_t keyState, uint32_t dragButton) {
  // Any button other than the dragging one cancels the drag: a left drag with the right button
  // pressed is cancelled.
  if (escapePressed || (keyState & kDragButtons & ~dragButton)) return TDragAction::Cancel;
  return (keyState & dragButton) ? TDragAction::Continue : TDragAction::Drop;
}

TDragScroller::TStep TDragScroller::Step(int x, int y, int width, int height, bool horizontalRoom,
                                         bool verticalRoom) {
  const int64_t now = clock_();
  TStep step;
  // The first call after construction or Reset only records the time. Because the time is updated
  // on every call, calls closer than 30 ms apart never scroll. With width 200, x 180 reaches 174
  // and so scrolls right.
  if (last_ && now - *last_ > kIntervalMs) {
    if (horizontalRoom) {
      if (x < kHorizontalMargin) step.dx = -1;
      else if (x >= width - kHorizontalMargin) step.dx = 1;
    }
    if (verticalRoom) {
      if (y < kVerticalMargin) step.dy = -1;
      else if (y >= height - kVerticalMargin) step.dy = 1;
    }
  }
  last_ = now;
  return step;
}

}  // namespace quorel
