#pragma once
// The link database "urlpath.dat" in the work folder: for every capture the user saved from a web page,
// the saved picture's path and the page's address, so the link viewer can show the pair and a note can
// be kept beside the picture.
//
// The file is a sequence of three-line records (picture path, address, note path), each line ended by
// CR LF, with no header and no count. It is read tolerantly: LF alone also ends a line, a missing tail
// reads as empty lines, a record with an empty picture path is dropped and every other byte is kept.
// It is always written whole through a temporary file renamed over the old one, so a failure leaves the
// old database byte for byte; a database left with no record is removed.
//
// Paths compare exactly (case matters, no trimming). The third line is written for the link viewer and
// older readers, but a note is always found by GetCommentFileName from the picture's path, never from
// the stored line, so a damaged database cannot make the program write or delete any other file.
// No routine keeps state between calls.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

struct TLinkRecord {
  std::string path;      // the saved picture
  std::string url;       // the page it came from; may be empty
  std::string notePath;  // as stored on line 3
};

// Far more records than any number of saved captures needs. A database holding more is refused as a
// whole, like one past the size limit, rather than cut: so the memory a reading takes stays in
// proportion to the file, however many short lines it has, and no write ever drops the records beyond.
inline constexpr size_t kMaxLinkRecords = 65536;

// The record layout in memory: Parse reads any bytes (see above) and gives nothing only when they hold
// more than MaxRecords records; Format raises EFCreateError for a record with an empty path or a field
// holding LF, which would read back as other records.
std::optional<std::vector<TLinkRecord>> ParseLinkRecords(std::string_view bytes, size_t maxRecords = kMaxLinkRecords);
std::string FormatLinkRecords(const std::vector<TLinkRecord>& records);

// The database's own reader and writer over an explicit file (the routines below use the work folder's
// "urlpath.dat"). A missing file reads as no record; one that cannot be read, is not a regular file, is
// larger than 64 MiB or holds more than kMaxLinkRecords records raises EFOpenError. Writing no record
// removes the file; a field holding CR or LF raises EFCreateError and writes nothing.
std::vector<TLinkRecord> ReadLinkFile(const std::string& file);
void WriteLinkFile(const std::string& file, const std::vector<TLinkRecord>& records);

// The note file of a picture: in its folder, the file name up to its first "." followed by the first
// three characters of its extension and ".txt" (pic1.gif gives pic1gif.txt, a.b.png gives apng.txt);
// a name without an extension gets ".txt" appended (shot gives shot.txt, .hidden gives .hidden.txt).
std::string GetCommentFileName(const std::string& imagePath);

// False for a path the three-line records cannot hold (it contains CR or LF); such a picture is saved
// but not recorded.
bool IsLinkablePath(const std::string& imagePath);
// The address as recorded: CR and LF removed.
std::string LinkableUrl(const std::string& url);

// Appends a record for the picture; writes Note to its note file unless NoNote is set or the note is
// empty (an earlier note is overwritten).
void AddLink(const std::string& imagePath, const std::string& url, const std::vector<std::string>& note,
             bool noNote);
// The first record of ImagePath gets the new address and the note file gets Note (an empty note empties
// it). False when no record names the picture (the caller then adds one).
bool UpdateLink(const std::string& imagePath, const std::string& url, const std::vector<std::string>& note);
// Writes the database afresh from index-parallel paths and addresses; note paths are formed anew and
// no note file is written.
void RewriteLinks(const std::vector<std::string>& paths, const std::vector<std::string>& urls);
// Drops every record of ImagePath; the note file is left to the caller.
void RemoveLink(const std::string& imagePath);

// Before a linked picture is overwritten: asks the user (Ask gets the question text and answers true for
// Yes). No gives false and changes nothing; Yes drops the first record of FileName and then deletes its
// note file, and gives true, as does a picture that is not linked. A database that cannot be rewritten
// raises its writer's error with the record and the note both kept.
bool ConfirmOverwriteLinked(const std::string& fileName, const std::function<bool(const std::string&)>& ask);

}  // namespace quorel
