/*
 * Provides the shell layer's platform services through Qt: locale-aware text comparison and
 * collation keys, file types from the MIME database, icon indexes from the icon theme with Qt's
 * standard pictures as a last resort, and locale formatting of numbers and dates. Icons are handed
 * out as indexes into the system icon registry; TSystemImageList turns an index back into a QIcon,
 * a theme icon by name or a style's standard icon for the qt-standard: keys. EnsureIconTheme sets
 * up the search paths and theme names that the theme lookups depend on.
 */
#include "shell/qtshellprovider.h"

#include <QApplication>
#include <QDateTime>
#include <QStandardPaths>
#include <QStyle>

namespace quorel {

namespace {

// Icon keys for Qt's own pictures, used when the theme has none of the names asked for.
constexpr const char* kStandardFolder = "qt-standard:folder";
constexpr const char* kStandardFile = "qt-standard:file";
constexpr const char* kStandardDrive = "qt-standard:drive";
constexpr const char* kStandardComputer = "qt-standard:computer";

// Wraps a Qt sort key; Compare expects the other key to be a TQtKey as well.
class TQtKey final : public TCollationKey {
public:
  explicit TQtKey(QCollatorSortKey key) : key_(std::move(key)) {}
  int Compare(const TCollationKey& other) const override {
    const int r = key_.compare(static_cast<const TQtKey&>(other).key_);
    // Qt's result is reduced to -1, 0 or 1.
    return r < 0 ? -1 : r > 0;
  }

private:
  QCollatorSortKey key_;
};

// A string_view need not end in a null, so the length is passed explicitly and the bytes are read
// as UTF-8.
QString FromBytes(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void EnsureIconTheme() {
  // Platforms without a desktop theme (offscreen, bare X servers) give no search paths: add the XDG ones.
  QStringList paths = QIcon::themeSearchPaths();
  const QStringList xdg =
      QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
  bool added = false;
  for (const QString& path : xdg)
    if (!paths.contains(path)) paths.append(path), added = true;
  if (added) QIcon::setThemeSearchPaths(paths);
  // An unset theme, or bare hicolor, is replaced by Adwaita for both the fallback and the main
  // theme.
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

TQtShellProvider::TQtShellProvider(const QLocale& locale)
    : locale_(locale), collator_(locale), textCollator_(locale), plainOrder_(locale.language() == QLocale::C) {
  // Numeric mode sorts "a9" before "a10", and case is ignored for names.
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  // The text collator keeps case distinctions and has no numeric mode.
  textCollator_.setCaseSensitivity(Qt::CaseSensitive);
}

int TQtShellProvider::CompareText(std::string_view a, std::string_view b) const {
  int r;
  {
    // Both collators are used only under collatorLock_, so calls from several threads never share
    // one at the same time.
    std::lock_guard guard(collatorLock_);
    r = textCollator_.compare(FromBytes(a), FromBytes(b));
  }
  // Only byte-identical texts compare equal: a collation tie is broken by byte order.
  if (r == 0) r = a.compare(b);  // texts the collation ignores differences in
  return r < 0 ? -1 : r > 0;
}

std::unique_ptr<TCollationKey> TQtShellProvider::CollationKey(std::string_view displayName) const {
  // The C locale (C.UTF-8 too) has no collation: Qt's keys there are the bare code points, whatever the
  // case and numeric settings, so names would sort "B1, a10, a9". Folded case and digit runs by value.
  if (plainOrder_) return NaturalCollationKey(FromBytes(displayName).toCaseFolded().toStdString());
  std::lock_guard guard(collatorLock_);
  return std::make_unique<TQtKey>(collator_.sortKey(FromBytes(displayName)));
}

TFileTypeInfo TQtShellProvider::TypeOf(TObjectClass cls, std::string_view name, const std::string& path) const {
  QMimeType type;
  switch (cls) {
    case TObjectClass::Folder: type = mimes_.mimeTypeForName(QStringLiteral("inode/directory")); break;
    case TObjectClass::Fifo: type = mimes_.mimeTypeForName(QStringLiteral("inode/fifo")); break;
    case TObjectClass::Socket: type = mimes_.mimeTypeForName(QStringLiteral("inode/socket")); break;
    case TObjectClass::CharDevice: type = mimes_.mimeTypeForName(QStringLiteral("inode/chardevice")); break;
    case TObjectClass::BlockDevice: type = mimes_.mimeTypeForName(QStringLiteral("inode/blockdevice")); break;
    case TObjectClass::BrokenLink: type = mimes_.mimeTypeForName(QStringLiteral("inode/symlink")); break;
    case TObjectClass::File: {
      const QString fileName = FromBytes(name);
      // A name whose extension the database knows is typed by extension; otherwise the file's
      // content is examined when a path is given; with neither, the type is
      // application/octet-stream.
      if (!mimes_.mimeTypesForFileName(fileName).isEmpty())
        type = mimes_.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
      else if (!path.empty())
        type = mimes_.mimeTypeForFile(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())),
                                      QMimeDatabase::MatchContent);
      else
        type = mimes_.mimeTypeForName(QStringLiteral("application/octet-stream"));
      break;
    }
  }
  // Returns the type's name, its description, and its specific and generic icon names.
  return {type.name().toStdString(), type.comment().toStdString(), type.iconName().toStdString(),
          type.genericIconName().toStdString()};
}

int TQtShellProvider::IconIndex(const std::vector<std::string>& iconNames, bool open) const {
  // The first non-empty name the theme has wins, and its registry index is returned.
  for (const std::string& name : iconNames)
    if (!name.empty() && QIcon::hasThemeIcon(QString::fromStdString(name)))
      return SystemIconRegistry().IndexOf(name, open);
  // Qt's own pictures by what the names ask for.
  std::string key = kStandardFile;
  // Otherwise the first name with a known prefix picks the picture: for {"text-plain",
  // "folder-documents"} the first is skipped and the second gives the folder picture; names
  // matching nothing leave the file picture.
  for (const std::string& name : iconNames) {
    if (name.rfind("folder", 0) == 0 || name.rfind("user-", 0) == 0) key = kStandardFolder;
    else if (name.rfind("drive-", 0) == 0 || name.rfind("media-", 0) == 0) key = kStandardDrive;
    else if (name == "computer") key = kStandardComputer;
    else continue;
    break;
  }
  return SystemIconRegistry().IndexOf(key, open);
}

std::string TQtShellProvider::GroupSeparator() const { return locale_.groupSeparator().toStdString(); }

std::string TQtShellProvider::FormatDateTime(int64_t unixNs) const {
  // Nanoseconds are cut to whole milliseconds before formatting in the short locale format.
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(unixNs / 1000000);
  return locale_.toString(time, QLocale::ShortFormat).toStdString();
}

QIcon TSystemImageList::Icon(int index) {
  std::string key;
  bool open = false;
  // An index the registry does not know gives a null icon.
  if (!SystemIconRegistry().KeyOf(index, key, open)) return {};
  if (key.rfind("qt-standard:", 0) != 0) return QIcon::fromTheme(QString::fromStdString(key));
  QStyle* style = QApplication::style();
  if (!style) return {};
  // Only the folder picture has an open variant; the others ignore the open flag.
  if (key == kStandardFolder) return style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
  if (key == kStandardDrive) return style->standardIcon(QStyle::SP_DriveHDIcon);
  if (key == kStandardComputer) return style->standardIcon(QStyle::SP_ComputerIcon);
  return style->standardIcon(QStyle::SP_FileIcon);
}

QPixmap TSystemImageList::Pixmap(int index, TSize size) { return Icon(index).pixmap(size, size); }

QPixmap TSystemImageList::Overlay(int overlay, TSize size) {
  // Only the link overlay has a picture; any other overlay gives an empty pixmap.
  if (overlay != kLinkOverlay) return {};
  return QIcon::fromTheme(QString::fromLatin1(kLinkOverlayIcon)).pixmap(size, size);
}

}  // namespace quorel
