#pragma once
// The link viewer without its widgets: the records of the link database as the open viewer holds them,
// the checks every activation makes on their files, the selection the three commands work on, the
// thumbnail cache that lets an activation decode only the pictures that changed, and the reading of a
// note for the note editor.
//
// What the viewer may change on disk is narrow on purpose. An activation drops a record only when its
// picture's folder exists and the picture is gone (a folder that is not there, an unmounted drive or
// share, keeps its records); it then deletes the record's own note, the one GetCommentFileName derives
// from the picture, and only when that exists, and writes the database once. A damaged database (odd
// line count, empty lines, LF-only endings, a third line naming some other file) is shown as far as it
// reads, and left byte for byte as long as nothing is dropped: the stored third line is never used.
//
// Plain C++: no Qt. Every call is made on the GUI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/linkdb.h"

namespace quorel {

// Above this many records every activation warns once (the viewer still shows them all).
inline constexpr int kLinkRecordWarningCount = 500;
inline constexpr const char kLinkWarningText[] =
    "To maintain system integrity, it is recommended that you\nshould not exceed 500 images. You can delete some "
    "images\nto maintain your syste integrity.";
inline constexpr const char kSelectLinkFirst[] = "You must first left click on an image to select it.";
inline constexpr const char kNoLinkedImages[] =
    "You must save one or more images captured from\nthe Internet before opening the ZivOduz Viewer.";
inline constexpr const char kLinkDatabaseEmptied[] =
    "ZivOduz database is emptied. Use Quorel to capture images from IE or Netscape";

// What identifies a picture file's contents for the cache: its path, size and modification time (ns).
struct TFileStamp {
  std::string path;
  uintmax_t size = 0;
  int64_t mtime = 0;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

// The stamp of the regular file at Path (symbolic links followed); nothing when there is none.
std::optional<TFileStamp> ReadFileStamp(const std::string& path);

// Pictures made from files, one per path, each valid while its file keeps the stamp it was made from.
template <class TPicture>
class TStampCache {
public:
  // The picture made from exactly this stamp; nullptr when there is none or the file changed since.
  const TPicture* Find(const TFileStamp& stamp) const {
    const auto it = entries_.find(stamp.path);
    return it != entries_.end() && it->second.first == stamp ? &it->second.second : nullptr;
  }
  void Store(const TFileStamp& stamp, TPicture picture) {
    entries_.insert_or_assign(stamp.path, std::make_pair(stamp, std::move(picture)));
  }
  void Forget(const std::string& path) { entries_.erase(path); }
  size_t Size() const { return entries_.size(); }

private:
  std::unordered_map<std::string, std::pair<TFileStamp, TPicture>> entries_;
};

class TLinkViewerModel {
public:
  // Reads the work folder's "urlpath.dat" (tolerantly, see linkdb.h) and sizes the grid. False when
  // there is no database; raises EFOpenError when it cannot be read.
  bool Open();

  const std::vector<TLinkRecord>& Records() const { return records_; }
  int Count() const { return static_cast<int>(records_.size()); }
  // The grid's rows: set for the records at opening and after every activation's checks, kept by a
  // delete (the freed last cell stays, empty).
  int RowCount() const { return rows_; }
  bool TooMany() const { return Count() > kLinkRecordWarningCount; }

  // The activation's file checks: drops the records whose picture is gone from a folder that exists,
  // deletes their derived notes that exist, writes the database once when a record went, keeps the
  // selection on its record (or clears it when that record went) and sets the row count. When the
  // database cannot be written nothing is dropped and Error says why.
  struct TRefresh {
    // The stamp of every record left, in order; nothing for a record without a picture to show.
    std::vector<std::optional<TFileStamp>> stamps;
    std::string error;
  };
  TRefresh Refresh();

  // The selection: the record in the clicked cell (-1 beyond the records).
  int SelectCell(int col, int row);
  int SelIndex() const { return sel_; }
  void ClearSelection() { sel_ = -1; }
  // True when the selection names a record (the commands' check).
  bool HasSelection() const { return sel_ >= 0 && sel_ < Count(); }

  // Drops record Index from the viewer and the database (its picture is already gone) and clears the
  // selection; the row count stays. Raises EFCreateError when the database cannot be written; the
  // record then stays.
  void RemoveRecord(int index);

private:
  void Write(const std::vector<TLinkRecord>& records) const;

  std::vector<TLinkRecord> records_;
  int rows_ = 0;
  int sel_ = -1;
};

// A note read for the note editor. Only plain UTF-8 text (IsPlainUtf8Text, a CR only before an LF, no
// U+2029 paragraph separator) of at most kMaxNoteBytes is given to the editor: anything else would come
// back changed when saved.
inline constexpr size_t kMaxNoteBytes = 1024 * 1024;
enum class TNoteStatus { Missing, Empty, Text, TooLarge, NotText, Unreadable };
struct TNoteText {
  TNoteStatus status = TNoteStatus::Missing;
  std::vector<std::string> lines;  // Text: the lines without their ends
};
TNoteText ReadNoteText(const std::string& path);
// The same for the note's bytes (never Missing or Unreadable).
TNoteText ParseNoteText(std::string_view bytes);
// The message for a note that is not given to the editor (TooLarge, NotText, Unreadable).
std::string NoteRefusedText(const std::string& path, TNoteStatus status);

}  // namespace quorel
