#pragma once
// The console captures (capture modes 8, 9 and 10): while one of them is selected the program watches
// the clipboard, and a change made while a terminal emulator is the active window becomes a capture:
// the copied text as a picture (8), the copied text as a numbered text file "dostextN.txt" in a folder
// the user chose, kept in "dospath.dat" (9), or a picture put on the clipboard (10).
//
// The rules here need no window: which windows are terminals, the text file's name and writing, the
// text folder and the folders it may not be, the size of the text picture, and which clipboard changes
// are only echoes of the program's own work. Plain C++.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

// True when a window class (WM_CLASS's class, any case) is one of the terminal emulators the console
// modes react to.
bool IsConsoleClass(const std::string& className);

// Folder + "/dostext" + N + ".txt" for the lowest N from 1 whose file does not exist (the folder is
// taken as it is, without a trailing "/").
std::string MakeDosTextFileName(const std::string& dir);

// The folder of mode 9's text files: the first line of "dospath.dat" with one trailing "/" removed,
// else the home folder.
std::string DosTextFolder();

// Writes Text followed by one line feed to the lowest free "dostextN.txt" in Folder, through a
// temporary file renamed to that name, and returns the name. Raises EFCreateError (naming the file and
// the reason) when the folder is missing or cannot be written; nothing is left behind then.
std::string WriteDosTextFile(const std::string& folder, std::string_view text);

// True when the text folder must be refused: the program's own folder, the work folder, or any folder
// below either (compared by whole components of the canonical paths).
bool IsRefusedTextFolder(const std::string& folder, const std::string& programFolder,
                         const std::string& workFolder);

// The text's lines (split at LF, a CR before it dropped); a text ending in a line end has no empty last
// line, an empty text none at all.
std::vector<std::string> TextLines(std::string_view text);

// The text picture in characters: at least 80 columns and 26 rows, grown to the longest line (in
// characters, not bytes) and the number of lines.
struct TTextGrid {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const TTextGrid&, const TTextGrid&) = default;
};
inline constexpr int kTextPictureColumns = 80;
inline constexpr int kTextPictureRows = 26;
TTextGrid TextPictureGrid(const std::vector<std::string>& lines);

// The largest text picture: each side within the 16-bit sizes that some capture formats store (GIF,
// PCX, Targa), and its 32-bit pixels within the image model's limit (kMaxImageBytes).
inline constexpr int64_t kMaxTextPictureSide = 65535;
// True when a text picture of Width x Height pixels can be made; a larger text is refused with
// kTextTooLargeForPicture.
bool TextPictureFits(int64_t width, int64_t height);
inline constexpr char kTextTooLargeForPicture[] =
    "The copied text is too large to be made into a picture. Copy a smaller part of it.";

// A fingerprint of a copied text for TClipboardEchoes that ignores the form of its line ends: the same
// lines with CR LF, LF or CR give the same fingerprint (clipboard managers hand a text back with the line
// ends of another format). Even, so that it never equals a picture's (odd).
uint64_t TextFingerprint(std::string_view text);

// Tells a new copy by another program from an echo of the console capture's own work. The capture reads
// what was copied, may put its own picture on the clipboard and empties it; each of these comes back as
// a change. A clipboard manager takes over a change with the same content, perhaps in another form, and
// puts back an entry of its own when the clipboard is emptied (the last it saw, which may be an older,
// different text); either looks like a program copying that content. Contents are compared by a
// fingerprint the caller makes (equal contents, equal fingerprints); times come from the caller too.
//
// The window for echoes runs from the end of the program's handling of a change (Done), boxes and
// prints included, so a manager's answer to a box that stayed open long is still inside it.
class TClipboardEchoes {
public:
  using TTime = std::chrono::steady_clock::time_point;
  // How long after the end of the program's own work an answer to it is taken as the manager's echo
  // and not as a new copy.
  static constexpr std::chrono::milliseconds kEchoWindow{2000};

  // The capture took Content from the clipboard.
  void Captured(uint64_t content);
  // The program put Content on the clipboard; it is never taken as a copy.
  void Wrote(uint64_t content);
  // The program emptied the clipboard.
  void Emptied();
  // A print of a capture ended, its boxes answered (a print that had to wait for another one ends
  // after the handling of its change).
  void Printed();
  // The program's handling of a change (or its own change elsewhere) ended at Now: when it captured,
  // wrote, emptied or printed, the echo window starts.
  void Done(TTime now);
  // True when the clipboard showing Content at Now (another program's, not empty) is a copy to capture.
  // Never what the program wrote. Within kEchoWindow of the end of its own work, not what it captured
  // coming back. And the first content another program shows within that window after the program wrote
  // or emptied the clipboard is that program answering (a manager taking over or putting an entry
  // back, whatever it is), unless it was copied in the terminal itself (InTerminal: the clipboard's
  // owner is the active terminal's program). Each call after such work is that first content.
  bool IsNewCopy(uint64_t content, TTime now, bool inTerminal);

private:
  static constexpr size_t kKept = 16;  // a burst of copies and the writes after each
  static void Keep(std::deque<uint64_t>& contents, uint64_t content);
  static bool Within(const std::optional<TTime>& since, TTime now);

  std::deque<uint64_t> captured_;
  std::deque<uint64_t> written_;
  std::optional<TTime> lastWork_;    // the end of the last own work
  std::optional<TTime> lastChange_;  // the end of the last own work that wrote or emptied the clipboard
  bool working_ = false;             // the work under way did something of its own
  bool changing_ = false;            // the work under way wrote or emptied the clipboard
  bool answerDue_ = false;           // no other program has shown a content since such work ended
};

}  // namespace quorel
