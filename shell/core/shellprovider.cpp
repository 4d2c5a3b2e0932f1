/*
 * Implements the process-wide icon registry and the test provider. The registry hands out indexes
 * in order of first request for each (icon name, open) pair and keeps the pairs in a vector, so an
 * index is also the position of its pair. The test provider's IconIndex goes through that same
 * registry, so its indexes are shared with every other caller of SystemIconRegistry. Its collation
 * keys come from NaturalCollationKey, whose byte strings compare with a plain string compare.
 */
#include "shell/core/shellprovider.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace quorel {

int TIconRegistry::IndexOf(const std::string& key, bool open) {
  // The "1"/"0" prefix gives one name separate indexes when open and closed: "folder" closed is
  // looked up as "0folder".
  const std::string mapKey = (open ? "1" : "0") + key;
  std::lock_guard guard(lock_);
  // The proposed index is the current count, so it is used only when the key is new. With two keys
  // given, a new key gets 2 and is appended as keys_[2]. A repeated key returns its old index and
  // nothing grows.
  auto [it, added] = indexes_.try_emplace(mapKey, static_cast<int>(keys_.size()));
  if (added) keys_.emplace_back(key, open);
  return it->second;
}

bool TIconRegistry::KeyOf(int index, std::string& key, bool& open) const {
  std::lock_guard guard(lock_);
  if (index < 0 || static_cast<size_t>(index) >= keys_.size()) return false;
  key = keys_[static_cast<size_t>(index)].first;
  open = keys_[static_cast<size_t>(index)].second;
  return true;
}

int TIconRegistry::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(keys_.size());
}

TIconRegistry& SystemIconRegistry() {
  static TIconRegistry registry;
  return registry;
}

namespace {
struct TByteKey final : TCollationKey {
  std::string bytes;
  int Compare(const TCollationKey& other) const override {
    const int r = bytes.compare(static_cast<const TByteKey&>(other).bytes);
    // Narrows the compare result to -1, 0 or 1.
    return r < 0 ? -1 : r > 0;
  }
};
}  // namespace

int TFakeShellProvider::CompareText(std::string_view a, std::string_view b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int la = std::tolower(static_cast<unsigned char>(a[i])), lb = std::tolower(static_cast<unsigned char>(b[i]));
    if (la != lb) return la < lb ? -1 : 1;
  }
  // When the shorter text is a case-blind prefix of the longer, the shorter comes first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Operands are reversed, so the higher byte wins: "a" (97) before "A" (65).
  const int r = b.compare(a);  // same letters: "a" before "A"
  return r < 0 ? -1 : r > 0;
}

std::unique_ptr<TCollationKey> TFakeShellProvider::CollationKey(std::string_view name) const {
  return NaturalCollationKey(name);
}

std::unique_ptr<TCollationKey> NaturalCollationKey(std::string_view name) {
  // Digit runs become their length (two digits) and digits, so "2" sorts before "10".
  std::string key;
  for (size_t i = 0; i < name.size();) {
    if (name[i] >= '0' && name[i] <= '9') {
      size_t end = i;
      while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
      size_t start = i;
      while (start + 1 < end && name[start] == '0') ++start;
      // The length is written as two digits, so it is capped at 99.
      const size_t len = std::min<size_t>(end - start, 99);
      key += static_cast<char>('0' + len / 10);
      key += static_cast<char>('0' + len % 10);
      key.append(name.substr(start, end - start));
      i = end;
    } else {
      const char c = name[i++];
      // Only ASCII capitals are lowered; other bytes, UTF-8 included, pass unchanged.
      key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
  }
  auto result = std::make_unique<TByteKey>();
  result->bytes = std::move(key);
  return result;
}

TFileTypeInfo TFakeShellProvider::TypeOf(TObjectClass cls, std::string_view name, const std::string&) const {
  switch (cls) {
    case TObjectClass::Folder: return {"inode/directory", "folder", "folder", "folder"};
    case TObjectClass::Fifo: return {"inode/fifo", "pipe", "inode-fifo", "unknown"};
    case TObjectClass::Socket: return {"inode/socket", "socket", "inode-socket", "unknown"};
    case TObjectClass::CharDevice: return {"inode/chardevice", "character device", "inode-chardevice", "unknown"};
    case TObjectClass::BlockDevice: return {"inode/blockdevice", "block device", "inode-blockdevice", "unknown"};
    case TObjectClass::BrokenLink: return {"inode/symlink", "symbolic link", "inode-symlink", "unknown"};
    case TObjectClass::File: break;
  }
  const size_t dot = name.rfind('.');
  // The text after the last dot, matched case-sensitively: "a.PNG" and names without a dot get the
  // unknown type.
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (ext == "bmp") return {"image/bmp", "Windows BMP image", "image-bmp", "image-x-generic"};
  if (ext == "png") return {"image/png", "PNG image", "image-png", "image-x-generic"};
  if (ext == "txt") return {"text/plain", "plain text document", "text-plain", "text-x-generic"};
  if (ext == "sh") return {"application/x-shellscript", "shell script", "application-x-shellscript", "text-x-script"};
  return {"application/octet-stream", "unknown", "application-octet-stream", "unknown"};
}

int TFakeShellProvider::IconIndex(const std::vector<std::string>& iconNames, bool open) const {
  // An empty list registers the icon name "unknown".
  return SystemIconRegistry().IndexOf(iconNames.empty() ? std::string("unknown") : iconNames.front(), open);
}

std::string TFakeShellProvider::FormatDateTime(int64_t unixNs) const {
  // Nanoseconds are truncated to whole seconds.
  const time_t t = static_cast<time_t>(unixNs / 1000000000);
  struct tm tm {};
  // Formats in UTC, not the local zone, as year-month-day hours:minutes.
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

}  // namespace quorel
