#pragma once
// Paths between the program and Qt. The program keeps a path as the file system's bytes; Qt keeps it as
// text decoded from UTF-8, and a byte that is not UTF-8 comes back from Qt as other bytes: the path
// would turn into another one. So a path goes to Qt only when its bytes come back the same, and what
// cannot go is said, by name, instead of being shown or used as something else.
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace quorel {

// Path as Qt's text; nothing when Qt would not give back the same bytes.
std::optional<QString> QtPath(const std::string& path);
// The bytes of a path that Qt gives.
std::string PathBytes(const QString& path);
// The nearest folder at or above Folder that Qt can hold: Folder itself when it can, else its parents
// in turn up to "/".
std::string NearestQtFolder(const std::string& folder);
// The names of the folders in Folder that Qt cannot hold, in byte order: Qt's folder views leave them
// out.
std::vector<std::string> FoldersQtCannotHold(const std::string& folder);
// The folder a dialog opens in, as Qt's text: Folder when Qt can hold it, else the nearest folder
// above it that Qt can hold, after a "Warning" that names both (Qt would open some other folder
// without a word).
QString DialogFolder(const std::string& folder);
// The word on a path that cannot be shown: "The folder "<path>" cannot be shown: its name is not valid
// UTF-8." (or "The file ...").
std::string CannotShowText(const std::string& path, bool folder);

}  // namespace quorel
