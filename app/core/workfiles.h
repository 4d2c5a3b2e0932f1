#pragma once
// The work folder's files as the capture list and the exit clean-up see them: which entries are the
// user's plain files, which names are the program's kept settings files, whether unsaved files are
// left, and the captures an earlier run left behind.
//
// A "plain file" is what the program may count, list or delete: a regular file (by lstat: never a
// link or a folder), owned by the user, with the owner's write bit (a read-only file is spared) and a
// name not beginning with "." (a hidden file is spared). Names compare lower-cased against the lists
// below; paths keep the case the file system gave them.
#include <string>
#include <vector>

namespace quorel {

// The single-instance lock file's name. It lives in the work folder when the user has no runtime folder,
// and the exit clean-up leaves it there.
inline constexpr char kInstanceLockName[] = "quorel.lock";

// True when Name in Folder (with or without a trailing "/") is a plain file as above.
bool IsPlainUserFile(const std::string& folder, const std::string& name);

// True when Name, lower-cased, is one of the fifteen settings and choice files that the exit clean-up
// keeps ("quorel.cfg", "jpeg.cfg", "defmail.dat", ...).
bool IsKeptWorkFile(const std::string& name);

// The entries of Folder in the order the program shows them: by name compared case-insensitively,
// then bytewise. "." and ".." are left out.
std::vector<std::string> SortedFolderEntries(const std::string& folder);

// True when the work folder holds a plain file that is neither a kept file nor "maillog": a capture or
// a scratch file the user has not saved elsewhere. False when the work folder cannot be read.
bool HasUnsavedFiles();

// Appends to List the path of every plain file in the work folder whose lower-cased extension is
// ".gif", ".bmp", ".pcx", ".tga", ".png", ".jpg" or ".tif": the work folder followed by the name as
// found, in SortedFolderEntries order. True when it added any.
bool ListTempImages(std::vector<std::string>& list);

// Name in lower case (ASCII letters only: other bytes, such as UTF-8 sequences, are kept).
std::string LowerCaseName(std::string name);

}  // namespace quorel
