/*
 * Carries paths between the file system's bytes and Qt's text, letting a path through only when Qt
 * gives back its exact bytes. The folder helpers build on that one check: NearestQtFolder climbs
 * to a parent that passes it, DialogFolder warns before opening there, and FoldersQtCannotHold
 * lists the subfolders that fail it.
 */
#include "framework/qt/qtpaths.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "framework/dialogs.h"

namespace quorel {

std::optional<QString> QtPath(const std::string& path) {
  const QByteArray bytes = QByteArray::fromStdString(path);
  QString text = QFile::decodeName(bytes);
  // Decoding and then encoding again must give back the same bytes; any difference means Qt would
  // name another path.
  if (QFile::encodeName(text) != bytes) return std::nullopt;
  return text;
}

std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string NearestQtFolder(const std::string& folder) {
  std::string at = folder;
  while (at.size() > 1 && !QtPath(at)) {
    // A trailing slash is dropped before the last part is cut. For example, "/data/bad/sub" with
    // an unholdable "bad" fails twice, becomes "/data", and stops there. A name without a slash
    // becomes "/".
    if (at.back() == '/') at.pop_back();
    const size_t slash = at.rfind('/');
    at = slash == std::string::npos || slash == 0 ? "/" : at.substr(0, slash);
  }
  return at.empty() ? "/" : at;
}

std::vector<std::string> FoldersQtCannotHold(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Dot entries and holdable names are skipped before stat, so only the names Qt cannot hold are
    // looked up. Because stat follows links, a link to a folder is listed too.
    if (name == "." || name == ".." || QtPath(name)) continue;
    struct stat st {};
    if (::stat((prefix + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

QString DialogFolder(const std::string& folder) {
  if (const std::optional<QString> held = QtPath(folder)) return *held;
  const std::string nearest = NearestQtFolder(folder);
  MessageDlg(CannotShowText(folder, true) + " The dialog opens in \"" + nearest + "\".", "Warning",
             TMsgDlgType::mtWarning, mbOK);
  return *QtPath(nearest);
}

std::string CannotShowText(const std::string& path, bool folder) {
  return std::string(folder ? "The folder" : "The file") + " \"" + path + "\" cannot be shown: its name is not valid UTF-8.";
}

}  // namespace quorel
