// The Qt provider of the shell namespace: collation, MIME types, icon theme, locale figures, and the
// system image list's pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/core/shellcommon.h"
#include "shell/core/shellnamespace.h"
#include "shell/qtshellprovider.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// The test application object lives until the program's exit. Qt's icon cache, made on the first theme
// lookup, must be made before it, or it is freed first and the application's end touches it.
const bool kIconCacheBeforeApp = (QIcon::hasThemeIcon(QStringLiteral("folder")), true);

std::string IconKey(int index) {
  std::string key;
  bool open = false;
  return SystemIconRegistry().KeyOf(index, key, open) ? key : "<none>";
}

}  // namespace

// TCollationKey objects come from the provider and are compared pairwise with Compare. A negative
// result orders the first name before the second, and zero means the two names are equal.
TEST(QtShellProvider, CollatesNumericallyIgnoringCase) {
  TQtShellProvider provider(QLocale(QLocale::English, QLocale::UnitedStates));
  std::vector<std::string> names = {"pic10.bmp", "Pic2.bmp", "pic1.bmp", "apple", "Banana", "\xc3\xa9t\xc3\xa9"};
  std::vector<std::unique_ptr<TCollationKey>> keys;
  // An index array is sorted instead of the names themselves, so each entry in keys stays beside
  // the name it was built from.
  std::vector<size_t> order(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    keys.push_back(provider.CollationKey(names[i]));
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a]->Compare(*keys[b]) < 0; });
  std::vector<std::string> sorted;
  for (size_t i : order) sorted.push_back(names[i]);
  // Byte order would put "Banana" before "apple" and "pic10.bmp" before "Pic2.bmp". Here letters
  // ignore case, and digit runs compare by value: 1 < 2 < 10.
  EXPECT_EQ(sorted, (std::vector<std::string>{"apple", "Banana", "\xc3\xa9t\xc3\xa9", "pic1.bmp", "Pic2.bmp", "pic10.bmp"}));
  // Two strings that differ only in case get keys that compare equal.
  EXPECT_EQ(provider.CollationKey("ABC")->Compare(*provider.CollationKey("abc")), 0);
}

// The C locales (the only ones on many servers and in containers) have no collation of their own:
// names still sort ignoring case and with numbers by value, also when the C locale is the user's own
// (LC_ALL=C), as in the locale of a language.
TEST(QtShellProvider, NamesSortIgnoringCaseAndByNumberUnderTheCLocales) {
  // By bytes, "Screenshot 10" sorts before "Screenshot 9" because '1' < '9', and "B1" sorts before
  // "a10". The expected order below reverses both.
  const std::vector<std::string> names = {"Screenshot 10", "a10", "B1", "Screenshot 9", "a9", "\xc3\x89t\xc3\xa9",
                                          "\xc3\xa9t\xc3\xa9 2"};
  auto sorted = [&](const TQtShellProvider& provider) {
    std::vector<std::unique_ptr<TCollationKey>> keys;
    for (const std::string& name : names) keys.push_back(provider.CollationKey(name));
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort keeps names whose keys compare equal in their input order, so the result is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a]->Compare(*keys[b]) < 0; });
    std::vector<std::string> result;
    for (size_t i : order) result.push_back(names[i]);
    return result;
  };
  // Under the C locales, the escaped UTF-8 names come after every ASCII name.
  const std::vector<std::string> expected = {"a9", "a10", "B1", "Screenshot 9", "Screenshot 10", "\xc3\x89t\xc3\xa9",
                                             "\xc3\xa9t\xc3\xa9 2"};
  // LC_ALL stays C only for this scope, so QLocale::system() in the loop is asked while the
  // process's own locale is C.
  const TScopedEnv c("LC_ALL", "C");
  // These are four spellings of the C locale. The locale's name is streamed on failure so it is
  // clear which one broke.
  for (const QLocale& locale : {QLocale::c(), QLocale(QStringLiteral("C.UTF-8")), QLocale(QStringLiteral("C")), QLocale::system()}) {
    EXPECT_EQ(sorted(TQtShellProvider(locale)), expected) << locale.name().toStdString();
    // Each side gets its own provider, so keys made by two separate instances must still compare
    // equal.
    EXPECT_EQ(TQtShellProvider(locale).CollationKey("ABC")->Compare(*TQtShellProvider(locale).CollationKey("abc")), 0);
  }
  // A language's own collation puts the accented names among the others.
  const std::vector<std::string> english = sorted(TQtShellProvider(QLocale(QLocale::English, QLocale::UnitedStates)));
  // Only the first three names are checked. With English collation the accented names land among
  // the others, and the ASCII start stays "a9", "a10", "B1".
  EXPECT_EQ(std::vector<std::string>(english.begin(), english.begin() + 3), (std::vector<std::string>{"a9", "a10", "B1"}));
}

// TypeOf takes the object class, the name and an optional path, and returns the MIME name, its
// description and the theme icon name. An empty path gives TypeOf only the name to go on.
TEST(QtShellProvider, TypesFromTheMimeDatabaseByNameThenContent) {
  TQtShellProvider provider;
  TTempDir dir;
  // "noext" has no extension, so only its PDF header can make it application/pdf. The file is
  // opened in binary mode so the header bytes are written unchanged.
  std::ofstream(dir.File("noext"), std::ios::binary) << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  // The content here is a PDF header, but the ".txt" name must still win.
  std::ofstream(dir.File("report.pdf.txt"), std::ios::binary) << "%PDF-1.4\n";
  struct Case { TObjectClass cls; const char* name; std::string path; const char* mime; const char* comment; const char* icon; };
  const Case cases[] = {
      {TObjectClass::File, "shot.png", "", "image/png", "PNG image", "image-png"},
      {TObjectClass::File, "SHOT.BMP", "", "image/bmp", "Windows BMP image", "image-bmp"},
      {TObjectClass::File, "notes.txt", "", "text/plain", "plain text document", "text-plain"},
      {TObjectClass::File, "a.tar.gz", "", "application/x-compressed-tar", "Tar archive (gzip-compressed)", "application-x-compressed-tar"},
      {TObjectClass::File, "noext", dir.File("noext"), "application/pdf", "PDF document", "application-pdf"},
      // a known extension wins over the content
      {TObjectClass::File, "report.pdf.txt", dir.File("report.pdf.txt"), "text/plain", "plain text document", "text-plain"},
      {TObjectClass::Folder, "sub", "", "inode/directory", "folder", "inode-directory"},
      {TObjectClass::Fifo, "fifo", "", "inode/fifo", "pipe", "inode-fifo"},
      {TObjectClass::BrokenLink, "dangling", "", "inode/symlink", "symbolic link", "inode-symlink"},
  };
  // Folder, Fifo and BrokenLink get inode types from their class, whatever their name.
  for (const Case& c : cases) {
    const TFileTypeInfo type = provider.TypeOf(c.cls, c.name, c.path);
    EXPECT_EQ(type.mimeName, c.mime) << c.name;
    EXPECT_EQ(type.description, c.comment) << c.name;
    EXPECT_EQ(type.iconName, c.icon) << c.name;
  }
}

// The application and the icon theme must be ready before any lookup. The ASSERT stops the whole
// test at once, with the theme's name, instead of failing every case.
TEST(QtShellProvider, IconsFromTheAdwaitaThemeThroughTheRegistry) {
  TestApp();
  EnsureIconTheme();
  ASSERT_TRUE(QIcon::hasThemeIcon("folder")) << "icon theme " << QIcon::themeName().toStdString() << " not found";
  TQtShellProvider provider;
  // names are candidates tried in order. key is the name the registry ends up storing.
  struct Case { std::vector<std::string> names; const char* key; };
  const Case cases[] = {
      {{"folder"}, "folder"},
      {{"image-png", "image-x-generic"}, "image-x-generic"},  // the generic name when the theme lacks the own
      {{"computer"}, "computer"},
      {{"no-such-icon", "nor-this"}, "qt-standard:file"},
      {{"folder-nonexistent-variant"}, "qt-standard:folder"},
  };
  for (const Case& c : cases) {
    // The cases show that the first candidate the theme has wins. When none exists, the result
    // falls back to the standard file or folder picture.
    const int index = provider.IconIndex(c.names, false);
    EXPECT_EQ(IconKey(index), c.key);
    // Every registered index must give a picture at both sizes. A size's enum value serves as its
    // maximum width in pixels.
    for (auto size : {TSystemImageList::Small, TSystemImageList::Large}) {
      const QPixmap pixmap = TSystemImageList::Pixmap(index, size);
      EXPECT_FALSE(pixmap.isNull()) << c.key;
      EXPECT_LE(pixmap.width(), int(size));
    }
  }
  // Asking for the same name twice yields the same index. The open flag gets an entry of its own.
  EXPECT_EQ(provider.IconIndex({"folder"}, false), provider.IconIndex({"folder"}, false));
  EXPECT_NE(provider.IconIndex({"folder"}, true), provider.IconIndex({"folder"}, false));
  EXPECT_FALSE(TSystemImageList::Overlay(kLinkOverlay, TSystemImageList::Small).isNull());
  // Index 1048576 was never registered, so the icon for it is null.
  EXPECT_TRUE(TSystemImageList::Icon(1 << 20).isNull());
}

// FormatThousands reaches the locale through the namespace's provider: "1234567" becomes
// "1,234,567" in US English and "1.234.567" in German.
TEST(QtShellProvider, DigitGroupingFollowsTheLocale) {
  auto fs = MakeRealFileSystem();
  struct Case { QLocale locale; const char* want; };
  const Case cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567"},
                        {QLocale(QLocale::German, QLocale::Germany), "1.234.567"}};
  for (const Case& c : cases) {
    TShellNamespace ns(fs, std::make_shared<TQtShellProvider>(c.locale));
    EXPECT_EQ(FormatThousands(ns, "1234567"), c.want);
    // With three digits there is no group to separate.
    EXPECT_EQ(FormatThousands(ns, "999"), "999");
  }
}

// The real file system is used here, so types and icons come from actual files. shot.png holds one
// byte.
TEST(QtShellProvider, FoldersOfTheRealFileSystemGetThemeIconsAndTypeNames) {
  TestApp();
  EnsureIconTheme();
  TTempDir dir;
  std::ofstream(dir.File("shot.png"), std::ios::binary) << "x";
  std::filesystem::create_directory(dir.File("sub"));
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TQtShellProvider>(QLocale(QLocale::English, QLocale::UnitedStates)));
  auto folder = ns.Bind(*ns.ParsePath(dir.path));
  ASSERT_TRUE(folder);
  const TItemIdList png = *TItemIdList::MakeItem(TItemKind::Item, "shot.png");
  const TItemIdList sub = *TItemIdList::MakeItem(TItemKind::Folder, "sub");
  // Column 2 of the details is the type description.
  EXPECT_EQ(folder->GetDetailsOf(png, 2), "PNG image");
  // The theme lacks "image-png", so the registered key is the generic image name.
  EXPECT_EQ(IconKey(folder->GetIconOf(png, false)), "image-x-generic");
  EXPECT_EQ(IconKey(folder->GetIconOf(sub, false)), "folder");
  // Asking for the open state of a folder gives the theme's "folder-open".
  EXPECT_EQ(IconKey(folder->GetIconOf(sub, true)), "folder-open");
  EXPECT_EQ(IconKey(GetPIDLIconIndex(ns, TItemIdList::Computer(), false)), "computer");
  // The first 28 characters cover exactly the type line, the newline and "Size: 1 byte". A size of
  // 1 is written in the singular.
  EXPECT_EQ(folder->GetInfoTip(png).substr(0, 28), "Type: PNG image\nSize: 1 byte");
}
