#pragma once
// The one-line text files in which the windows keep their choices ("zoommode.dat", "quality.dat",
// "repeat.dat" with its four numbers, ...), and the small file routines under them. No window parses
// these files itself: each reads its value here and gets nothing back when the file is missing,
// unreadable, not a plain file, empty or holds no valid value, and then uses its own default.
//
// Reading: UTF-8 text, lines ended by CR LF or LF; a trailing CR and trailing blanks of a line are
// dropped; numbers are read in the C locale whatever the user's locale is. Writing: every line ends in
// CR LF, and the file is written through a temporary file renamed over the old one, so a failure never
// leaves a cut file. No routine here keeps state between calls.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// The names of the choice files, one spelling each (all lower case), in the work folder unless noted.
inline constexpr const char kRepeatFile[] = "repeat.dat";            // four lines: the last rectangle
inline constexpr const char kZoomModeFile[] = "zoommode.dat";
inline constexpr const char kZadIzeredudFile[] = "zadizeredud.dat";  // the scrolling capture's delay
inline constexpr const char kEditorFile[] = "editor.dat";            // the external editor's path
inline constexpr const char kQualityFile[] = "quality.dat";
inline constexpr const char kThumbViewFile[] = "thumbview.dat";
inline constexpr const char kLastSaveFile[] = "lastsave.dat";
inline constexpr const char kDefMailFile[] = "defmail.dat";
inline constexpr const char kDosPathFile[] = "dospath.dat";
inline constexpr const char kAttachFile[] = "attach.dat";
inline constexpr const char kUrlPathFile[] = "urlpath.dat";
inline constexpr const char kTEmailFile[] = "temail.dat";    // configuration folder
inline constexpr const char kTEmail2File[] = "temail2.dat";  // configuration folder

// The longest choice file read: more than any path or number needs, little enough to read at once.
inline constexpr size_t kMaxChoiceFileBytes = 64 * 1024;

// True when Text is valid UTF-8 (no overlong form, surrogate or value past U+10FFFF) without control
// characters other than tab, line feed and carriage return: text a person wrote and an editor can keep.
bool IsPlainUtf8Text(std::string_view text);

// Writes Bytes as the whole file at Path through a temporary file and rename, as a state file of the
// program (WriteStateFileAtomic: never through a link that points nowhere, never over anything but a
// regular file). Raises EFCreateError naming the path and the reason; the old file then stays as it was.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// The first Count lines of the file (fewer when it has fewer), each without its line end, trailing CR
// and trailing blanks; a UTF-8 byte-order mark at the start is dropped. Nothing when the file cannot be
// read (see ReadPlainFileHead in framework/streams.h) or is longer than kMaxChoiceFileBytes before the last line wanted ends.
std::optional<std::vector<std::string>> ReadLines(const std::string& path, size_t count);
// The first line; nothing when the file cannot be read or the line is empty.
std::optional<std::string> ReadFirstLine(const std::string& path);
// The first line as a whole number in [Min, Max] (blanks around it allowed); nothing otherwise.
std::optional<int> ReadIntLine(const std::string& path, int min, int max);
// The first line as a finite decimal number in the C locale, a decimal comma also taken ("0,5" is 0.5);
// nothing when it does not parse.
std::optional<double> ReadDecimalLine(const std::string& path);
// The first Count lines as whole numbers; nothing when there are fewer lines or any does not parse.
std::optional<std::vector<int>> ReadIntLines(const std::string& path, size_t count);

// Writes the lines, each ended by CR LF, as the whole file (WriteFileBytes). A line holding CR or LF
// raises EFCreateError and writes nothing.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);
void WriteLine(const std::string& path, const std::string& line);

// The text forms used above, for values that come from elsewhere than a file.
std::optional<int> ParseInt(std::string_view text);  // whole, C locale, blanks around it allowed
std::optional<double> ParseDecimal(std::string_view text);

}  // namespace quorel
