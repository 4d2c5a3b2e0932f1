#pragma once
// What the shell namespace asks of the desktop environment and the user's locale: collation keys for
// sorting names, file types (MIME type, its description, its icon names), icon indexes in the one
// process-wide icon registry, and locale figures (digit grouping, date and time). The program's provider
// is Qt's (shell/qtshellprovider.h); tests use TFakeShellProvider. Keeping these behind an interface
// keeps the namespace plain C++.
//
// Providers may be called from several threads at once, except IconIndex (GUI thread only).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorel {

// What an object is, for its type name and icon. Folders and special objects have fixed MIME names
// (inode/directory, inode/fifo, ...).
enum class TObjectClass : uint8_t { File, Folder, Fifo, Socket, CharDevice, BlockDevice, BrokenLink };

struct TFileTypeInfo {
  std::string mimeName;     // "image/png"
  std::string description;  // "PNG image": the type name the views show
  std::string iconName;     // "image-png"
  std::string genericIconName;  // "image-x-generic"
};

// The system image list: icon keys (a theme icon name, "open" or not) to stable indexes. An index, once
// given, always names the same key; the Qt side draws the key at 16 and 32 pixels. Thread-safe.
class TIconRegistry {
public:
  int IndexOf(const std::string& key, bool open);
  // The key and open flag of an index; false when no such index was given.
  bool KeyOf(int index, std::string& key, bool& open) const;
  int Count() const;

private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, int> indexes_;
  std::vector<std::pair<std::string, bool>> keys_;
};

// The process-wide registry.
TIconRegistry& SystemIconRegistry();

// Overlay number of the link emblem. Records carry OverlayIndex 1 for a link (0 for a shared item,
// which Linux has not) and the views draw overlay number OverlayIndex + 1.
constexpr int kLinkOverlay = 2;
constexpr const char* kLinkOverlayIcon = "emblem-symbolic-link";

// A name's precomputed sort key. Keys made by one provider compare in the user's collation order
// (numeric, ignoring case): negative, 0 or positive.
class TCollationKey {
public:
  virtual ~TCollationKey() = default;
  virtual int Compare(const TCollationKey& other) const = 0;
};

// A key for Name that orders names by their bytes (so by code point, for UTF-8), with the ASCII
// letters taken in lower case and every run of digits by its value ("a9" before "a10", "B1" after
// "a10"). The order where the locale has no collation of its own (the C locale), and the test provider's.
std::unique_ptr<TCollationKey> NaturalCollationKey(std::string_view name);

class TShellProvider {
public:
  virtual ~TShellProvider() = default;
  virtual std::unique_ptr<TCollationKey> CollationKey(std::string_view displayName) const = 0;
  // The user's locale-aware, case-sensitive comparison of two texts (not numeric): negative, 0 or
  // positive. Equal only for equal texts.
  virtual int CompareText(std::string_view a, std::string_view b) const = 0;
  // The type of an object named Name at Path (Path may be read when no name pattern knows the name).
  virtual TFileTypeInfo TypeOf(TObjectClass cls, std::string_view name, const std::string& path) const = 0;
  // The registry index of the first of the icon names the theme has (then a built-in fallback). Called
  // on the GUI thread (icon themes are read there).
  virtual int IconIndex(const std::vector<std::string>& iconNames, bool open) const = 0;
  // The locale's digit group separator ("," in en_US, "." in de_DE).
  virtual std::string GroupSeparator() const = 0;
  // Date and time in the locale's short format.
  virtual std::string FormatDateTime(int64_t unixNs) const = 0;
};

// A provider for tests: byte-wise lower-case keys with digit runs compared by value, a small table of
// types by extension, icon names registered as given, "," and ISO dates.
class TFakeShellProvider final : public TShellProvider {
public:
  std::unique_ptr<TCollationKey> CollationKey(std::string_view displayName) const override;
  // Letters compared without case first; of two texts that differ only in case, lower case first.
  int CompareText(std::string_view a, std::string_view b) const override;
  TFileTypeInfo TypeOf(TObjectClass cls, std::string_view name, const std::string& path) const override;
  int IconIndex(const std::vector<std::string>& iconNames, bool open) const override;
  std::string GroupSeparator() const override { return separator; }
  std::string FormatDateTime(int64_t unixNs) const override;
  std::string separator = ",";
};

}  // namespace quorel
