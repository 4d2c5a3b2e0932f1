/*
 * Backs the link viewer model: opening the database, the per-activation file checks, cell
 * selection, record removal and reading a note for the editor. Every database write goes through
 * Write, which passes only paths and addresses to RewriteLinks, so each written record gets a
 * freshly derived note path. Refresh and RemoveRecord both write a changed copy first and replace
 * records_ only after the write succeeds, so a failed write leaves the model as it was.
 */
#include "app/core/linkviewer.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/core/choicefiles.h"
#include "app/core/linkgrid.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "framework/workfolder.h"

namespace quorel {

namespace {

std::string DatabaseFile() { return WorkFolderPath(kUrlPathFile); }

// True when the picture is gone from a folder that is there: only then is its record dropped. A
// folder that cannot be seen (unmounted, no permission) keeps the record.
bool PictureGone(const std::string& path) {
  std::error_code ec;
  // An error while checking counts as "not gone", so an unreachable picture keeps its record.
  if (std::filesystem::exists(path, ec) || ec) return false;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder and keeps its record; an error from is_directory also
  // keeps it.
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

}  // namespace

std::optional<TFileStamp> ReadFileStamp(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, and anything other than a regular file gives no stamp.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TFileStamp{path, static_cast<uintmax_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool TLinkViewerModel::Open() {
  const std::string file = DatabaseFile();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return false;
  // A read error raises before any member changes, so a failed Open keeps the previous records and
  // selection.
  records_ = ReadLinkFile(file);
  rows_ = LinkGridRows(Count());
  sel_ = -1;
  return true;
}

void TLinkViewerModel::Write(const std::vector<TLinkRecord>& records) const {
  std::vector<std::string> paths, urls;
  for (const TLinkRecord& r : records) {
    paths.push_back(r.path);
    urls.push_back(r.url);
  }
  RewriteLinks(paths, urls);
}

TLinkViewerModel::TRefresh TLinkViewerModel::Refresh() {
  TRefresh all, kept;
  std::vector<TLinkRecord> keptRecords;
  std::vector<std::string> gone;
  int sel = -1;
  // all collects a stamp for every record, for the case where the write fails; kept collects
  // stamps only for the survivors.
  for (int i = 0; i < Count(); ++i) {
    const TLinkRecord& r = records_[static_cast<size_t>(i)];
    std::optional<TFileStamp> stamp = ReadFileStamp(r.path);
    all.stamps.push_back(stamp);
    if (!stamp && PictureGone(r.path)) {
      gone.push_back(r.path);
      continue;
    }
    // The selection follows its record: with sel_ 3 and record 1 gone, sel becomes 2. If the
    // selected record went, sel stays -1.
    if (i == sel_) sel = static_cast<int>(keptRecords.size());
    keptRecords.push_back(r);
    kept.stamps.push_back(std::move(stamp));
  }
  rows_ = LinkGridRows(Count());
  // When nothing went, nothing is written and the file is left untouched.
  if (gone.empty()) return kept;
  try {
    Write(keptRecords);
  } catch (const Exception& e) {
    // On failure the caller gets stamps for every record, and records_ and sel_ are unchanged.
    all.error = e.what();
    return all;
  }
  // Notes are deleted only after the database write succeeded. Each note is checked without
  // following links, and a failed delete is ignored.
  for (const std::string& path : gone) {
    std::error_code ec;
    const std::string note = GetCommentFileName(path);
    if (std::filesystem::exists(std::filesystem::symlink_status(note, ec))) std::filesystem::remove(note, ec);
  }
  records_ = std::move(keptRecords);
  sel_ = sel;
  rows_ = LinkGridRows(Count());
  return kept;
}

int TLinkViewerModel::SelectCell(int col, int row) {
  // Example: column 1, row 2 gives cell 5. A negative row or a cell past the last record clears
  // the selection.
  const int index = GetGridIndex(col, row);
  sel_ = index >= 0 && index < Count() ? index : -1;
  return sel_;
}

void TLinkViewerModel::RemoveRecord(int index) {
  if (index < 0 || index >= Count()) return;
  std::vector<TLinkRecord> kept = records_;
  kept.erase(kept.begin() + index);
  // The write comes before the change, so a raised error keeps the record and the selection; rows_
  // is never touched.
  Write(kept);
  records_ = std::move(kept);
  sel_ = -1;
}

TNoteText ReadNoteText(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return {TNoteStatus::Missing, {}};
  // One byte past the limit is read so that ParseNoteText can recognise an oversized note.
  const std::optional<std::string> data = ReadPlainFileHead(path, kMaxNoteBytes + 1);
  if (!data) return {TNoteStatus::Unreadable, {}};
  return ParseNoteText(*data);
}

TNoteText ParseNoteText(std::string_view bytes) {
  if (bytes.empty()) return {TNoteStatus::Empty, {}};
  if (bytes.size() > kMaxNoteBytes) return {TNoteStatus::TooLarge, {}};
  if (!IsPlainUtf8Text(bytes)) return {TNoteStatus::NotText, {}};
  TNoteText note{TNoteStatus::Text, {}};
  // A final LF adds no empty line: "a\n" gives one line and "a\n\n" gives "a" and "".
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A CR that ends no line, or a paragraph separator (the editor's own line break), would not
    // survive the editor's save.
    if (line.find('\r') != std::string_view::npos || line.find("\xe2\x80\xa9") != std::string_view::npos)
      return {TNoteStatus::NotText, {}};
    note.lines.emplace_back(line);
  }
  return note;
}

std::string NoteRefusedText(const std::string& path, TNoteStatus status) {
  switch (status) {
    case TNoteStatus::TooLarge:
      return "The note " + path + " is larger than 1 MiB. It is left as it is.";
    case TNoteStatus::NotText:
      return "The note " + path + " is not plain UTF-8 text. It is left as it is.";
    // Unreadable and any other status get the generic message.
    default:
      return "The note " + path + " cannot be read. It is left as it is.";
  }
}

}  // namespace quorel
