#pragma once
// Auto Save: copies captures of the capture list into one folder under the next free "pic" name, keeps
// the link database in step for captures that came from a web page, and asks about notes at most until
// the user answers "No To All" in that run. The main window and the thumbnails viewer are its two front
// ends; they differ in how they ask, show progress and show the copied capture, which they hand in.
//
// Also the checks both savers make on a target: a folder of the program itself or the work folder is
// refused. Plain C++: no Qt.
#include <functional>
#include <string>
#include <vector>

namespace quorel {

class TCaptureList;

// True when Path is Folder or lies inside it, by path components of the canonical forms (symbolic
// links and "." and ".." resolved as far as the path exists): "/c/quorel-old" is not inside "/c/quorel".
bool IsInsideFolder(const std::string& path, const std::string& folder);

// What a front end does for the run.
struct TAutoSaveFrontEnd {
  // The note question for the copy at Path; answers a TNoteAnswer (1 Yes, 2 No, 3 No To All), or
  // Current when the question was closed without an answer.
  std::function<int(const std::string& path, int current)> askForNote;
  // Lets the user type the note (Lines as TfrmComments leaves it).
  std::function<void(std::vector<std::string>& lines)> editNote;
  // After a capture was copied (the list entry already names the copy).
  std::function<void(int index, const std::string& copy)> copied;
  // After each selected capture, with the count handled so far.
  std::function<void(int done)> progress;
};

// One Auto Save run over the selected entries of List into Folder (no trailing "/"). A capture already
// in Folder is skipped. A copy never replaces a file: a name taken meanwhile takes the next number. A
// failed copy is reported (caption "Error") and the run goes on; so is a link record that cannot be
// written. Returns the number of copies made.
int AutoSaveRun(TCaptureList& list, const std::string& folder, const TAutoSaveFrontEnd& frontEnd);
// The same over the entries Indexes of List, in that order (the thumbnails viewer saves in the order
// its cells were selected); indexes outside the list are passed over.
int AutoSaveRun(TCaptureList& list, const std::vector<int>& indexes, const std::string& folder,
                const TAutoSaveFrontEnd& frontEnd);

// The note step of every saver for a capture with an address: asks (unless the run's answer is
// No To All), lets the user type a note on Yes, removes an earlier note file otherwise, then updates or
// adds the link record. Answer is the run's note answer and is updated. A path the records cannot hold
// is not recorded; the user is told. Failures are shown with the writer's message.
void RecordLink(const std::string& path, const std::string& url, int& answer,
                const std::function<int(const std::string& path, int current)>& askForNote,
                const std::function<void(std::vector<std::string>& lines)>& editNote);

}  // namespace quorel
