/*
 * Reads, writes and edits the link database held as three-line records. Each editing routine loads
 * the whole database through ReadLinkFile, changes the record vector in memory and hands the whole
 * vector back to WriteLinkFile. WriteLinkFile formats every record before it touches the file, so
 * a bad record raises before any write or delete. MakeRecord builds every new record: it checks
 * the picture path, strips line breaks from the address and derives the note path with
 * GetCommentFileName, never from the caller.
 */
#include "app/core/linkdb.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/core/choicefiles.h"
#include "framework/exceptions.h"
#include "framework/streams.h"
#include "framework/workfolder.h"

namespace quorel {
namespace {

// Far more than any number of saved captures needs; a larger file is refused rather than cut.
constexpr size_t kMaxLinkFileBytes = 64u * 1024 * 1024;

std::string LinkFile() { return WorkFolderPath(kUrlPathFile); }

// Rejects CR as well as LF. This is stricter than the writer's LF-only check, so a picture path
// with a lone CR is never recorded.
bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }
// Only LF ends a line when reading; a CR inside a field reads back as it was written.
bool HoldsLineFeed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

// A missing file or a failed delete is ignored; the error stays in the local code.
void RemoveFileQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

std::optional<std::vector<TLinkRecord>> ParseLinkRecords(std::string_view bytes, size_t maxRecords) {
  // Lines are taken three at a time straight from the bytes: a dropped record costs no memory at all.
  auto nextLine = [&bytes]() {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // Only one CR is stripped, so "a\r\r\n" reads back as "a\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  std::vector<TLinkRecord> records;
  while (!bytes.empty()) {
    const std::string_view path = nextLine(), url = nextLine(), notePath = nextLine();
    // All three lines are consumed before the skip, so a record with an empty path vanishes whole.
    if (path.empty()) continue;
    // The test comes before the push, so exactly maxRecords records are accepted and the next
    // non-empty path refuses the whole input; with maxRecords 0 any record refuses it.
    if (records.size() == maxRecords) return std::nullopt;
    records.push_back({std::string(path), std::string(url), std::string(notePath)});
  }
  return records;
}

std::string FormatLinkRecords(const std::vector<TLinkRecord>& records) {
  std::string text;
  for (const TLinkRecord& r : records) {
    // The error is raised before any text is returned, so the caller writes nothing.
    if (r.path.empty() || HoldsLineFeed(r.path) || HoldsLineFeed(r.url) || HoldsLineFeed(r.notePath))
      throw EFCreateError("A link record with an empty path or a line break cannot be written.");
    text += r.path + "\r\n" + r.url + "\r\n" + r.notePath + "\r\n";
  }
  return text;
}

std::vector<TLinkRecord> ReadLinkFile(const std::string& file) {
  std::error_code ec;
  // symlink_status does not follow the entry, so a symbolic link counts as present and is handed
  // to the reader.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
  // One byte past the limit is read, so a file over the limit shows as a longer result and is
  // refused rather than silently cut.
  std::optional<std::string> data = ReadPlainFileHead(file, kMaxLinkFileBytes + 1);
  if (!data || data->size() > kMaxLinkFileBytes) throw EFOpenError("Cannot open file \"" + file + "\".");
  std::optional<std::vector<TLinkRecord>> records = ParseLinkRecords(*data);
  if (!records)
    throw EFOpenError("Cannot open file \"" + file + "\". It holds more than " + std::to_string(kMaxLinkRecords) +
                      " records.");
  return std::move(*records);
}

void WriteLinkFile(const std::string& file, const std::vector<TLinkRecord>& records) {
  // Formatting comes first even for an empty vector, so an invalid record can neither be written
  // nor cause the file's removal.
  const std::string text = FormatLinkRecords(records);
  if (records.empty()) {
    std::error_code ec;
    // Removing a file that is not there reports no error, so clearing an absent database succeeds.
    std::filesystem::remove(file, ec);
    if (ec) throw EFCreateError("Cannot delete file \"" + file + "\". " + ec.message());
    return;
  }
  WriteFileBytes(file, text);
}

std::string GetCommentFileName(const std::string& imagePath) {
  const size_t slash = imagePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string folder = imagePath.substr(0, nameStart);
  const std::string name = imagePath.substr(nameStart);
  // A leading "." marks a hidden file, not an extension.
  const size_t firstDot = name.find('.', 1);
  if (firstDot == std::string::npos) return folder + name + ".txt";
  const size_t lastDot = name.rfind('.');
  // At most three characters follow the last dot, so "a.b" gives "ab.txt".
  return folder + name.substr(0, firstDot) + name.substr(lastDot + 1, 3) + ".txt";
}

bool IsLinkablePath(const std::string& imagePath) { return !imagePath.empty() && !HoldsLineBreak(imagePath); }

std::string LinkableUrl(const std::string& url) {
  std::string out = url;
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
  return out;
}

namespace {

TLinkRecord MakeRecord(const std::string& imagePath, const std::string& url) {
  if (!IsLinkablePath(imagePath))
    throw EFCreateError("The path \"" + LinkableUrl(imagePath) + "\" holds a line break and cannot be recorded.");
  return {imagePath, LinkableUrl(url), GetCommentFileName(imagePath)};
}

}  // namespace

void AddLink(const std::string& imagePath, const std::string& url, const std::vector<std::string>& note,
             bool noNote) {
  // The path is checked first, so a bad path raises before the database or the note is touched.
  TLinkRecord record = MakeRecord(imagePath, url);
  // The database is read before the note is written, so an unreadable database raises with no note
  // written. There is no duplicate check: a picture already linked gets a second record.
  std::vector<TLinkRecord> records = ReadLinkFile(LinkFile());
  // A note made only of empty lines counts as no note and leaves any earlier note file as it was.
  const bool hasText = std::any_of(note.begin(), note.end(), [](const std::string& l) { return !l.empty(); });
  if (!noNote && hasText) WriteLines(record.notePath, note);
  records.push_back(std::move(record));
  WriteLinkFile(LinkFile(), records);
}

bool UpdateLink(const std::string& imagePath, const std::string& url, const std::vector<std::string>& note) {
  std::vector<TLinkRecord> records = ReadLinkFile(LinkFile());
  auto it = std::find_if(records.begin(), records.end(), [&](const TLinkRecord& r) { return r.path == imagePath; });
  if (it == records.end()) return false;
  // The record is built only after a match is found, so an unknown picture returns false without
  // raising.
  TLinkRecord record = MakeRecord(imagePath, url);
  record.notePath = it->notePath;  // kept as stored; the note itself goes by the picture's name
  // The note is written before the database, even when it is empty. A failed database write
  // therefore leaves the new note in place.
  WriteLines(GetCommentFileName(imagePath), note);
  *it = std::move(record);
  WriteLinkFile(LinkFile(), records);
  return true;
}

void RewriteLinks(const std::vector<std::string>& paths, const std::vector<std::string>& urls) {
  std::vector<TLinkRecord> records;
  // Empty paths are skipped, and a missing address reads as empty. Any path with a line break
  // raises before the database is written.
  for (size_t i = 0; i < paths.size(); ++i)
    if (!paths[i].empty()) records.push_back(MakeRecord(paths[i], i < urls.size() ? urls[i] : ""));
  WriteLinkFile(LinkFile(), records);
}

void RemoveLink(const std::string& imagePath) {
  std::vector<TLinkRecord> records = ReadLinkFile(LinkFile());
  const size_t removed = std::erase_if(records, [&](const TLinkRecord& r) { return r.path == imagePath; });
  // The file is written only when a record went, so an unchanged database stays byte for byte.
  if (removed > 0) WriteLinkFile(LinkFile(), records);
}

bool ConfirmOverwriteLinked(const std::string& fileName, const std::function<bool(const std::string&)>& ask) {
  std::vector<TLinkRecord> records = ReadLinkFile(LinkFile());
  auto it = std::find_if(records.begin(), records.end(), [&](const TLinkRecord& r) { return r.path == fileName; });
  if (it == records.end()) return true;
  std::string upper = fileName;
  // The cast to unsigned char keeps toupper defined for bytes above 127. The upper-case copy is
  // used only in the question.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!ask("You are about to overwrite " + upper + " which has a URL linked to it. Do you " +
           "want to overwrite it?"))
    return false;
  // Only the first matching record is erased; a later duplicate of the same path is written back.
  // RewriteLinks then derives every note path anew.
  records.erase(it);
  std::vector<std::string> paths, urls;
  for (const TLinkRecord& r : records) {
    paths.push_back(r.path);
    urls.push_back(r.url);
  }
  RewriteLinks(paths, urls);
  // Only once the database no longer names the picture: a rewrite that fails keeps link and note.
  RemoveFileQuietly(GetCommentFileName(fileName));
  return true;
}

}  // namespace quorel
