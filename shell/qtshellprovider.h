#pragma once
// The shell namespace's desktop services through Qt: the user's collation (QCollator: numeric, ignoring
// case; in the C locale, which has none, code points with case folded and digit runs by value), file
// types from the shared MIME database (matched by name; by content only when no name pattern knows the
// name), icons from the icon theme (Adwaita when the platform names none), and the locale's digit
// grouping and date format. Also the system image list: the pictures behind the
// process-wide icon registry's indexes, at 16 and 32 pixels.
//
// Collation keys, types and locale figures may be asked from any thread; icons only on the GUI thread.
#include <QCollator>
#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <QPixmap>
#include <mutex>

#include "shell/core/shellprovider.h"

namespace quorel {

class TQtShellProvider final : public TShellProvider {
public:
  explicit TQtShellProvider(const QLocale& locale = QLocale());

  std::unique_ptr<TCollationKey> CollationKey(std::string_view displayName) const override;
  int CompareText(std::string_view a, std::string_view b) const override;
  TFileTypeInfo TypeOf(TObjectClass cls, std::string_view name, const std::string& path) const override;
  int IconIndex(const std::vector<std::string>& iconNames, bool open) const override;
  std::string GroupSeparator() const override;
  std::string FormatDateTime(int64_t unixNs) const override;

private:
  QLocale locale_;
  mutable std::mutex collatorLock_;
  QCollator collator_;
  QCollator textCollator_;  // case-sensitive, not numeric (guarded by collatorLock_ as well)
  bool plainOrder_;  // the C locale: names by NaturalCollationKey
  QMimeDatabase mimes_;
};

// Makes sure an icon theme is in use: the platform's, else Adwaita (also the fallback theme), searched
// in the XDG data folders' icons folders.
void EnsureIconTheme();

// The pictures of the registry's icons.
class TSystemImageList {
public:
  enum TSize { Small = 16, Large = 32 };
  // The icon of an index (a null icon for an index never given).
  static QIcon Icon(int index);
  static QPixmap Pixmap(int index, TSize size);
  // The overlay picture of an overlay number (kLinkOverlay: the symbolic-link emblem).
  static QPixmap Overlay(int overlay, TSize size);
};

}  // namespace quorel
