/*
 * Copies the chosen captures into a folder and records each copy's web link and note. AutoSaveRun
 * walks the given indexes and copies every entry whose folder differs from the target with
 * CopyToPicFile. It then points the entry at the copy, marks it saved, tells the front end and
 * passes the entry's URL to RecordLink. One note answer is shared by the whole run, so "no to all"
 * stops the asking for the rest of it.
 */
#include "app/core/autosave.h"

#include <filesystem>
#include <system_error>

#include "app/core/capturefiles.h"
#include "app/core/capturelist.h"
#include "app/core/linkdb.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"

namespace quorel {
namespace {

constexpr int kNoteYes = 1;
constexpr int kNoteNoToAll = 3;

// If absolute or weakly_canonical fails, the path is returned as given. Trailing slashes are
// dropped but a lone "/" is kept: "/a/b/" gives "/a/b".
std::string Canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  std::string out = ec ? path : p.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// "/pics/a.png" gives "/pics", "/a.png" gives "/" and "a.png" gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string p = Canonical(path);
  const std::string f = Canonical(folder);
  // The folder itself counts as inside.
  return p == f || IsPathInside(p, f);
}

void RecordLink(const std::string& path, const std::string& url, int& answer,
                const std::function<int(const std::string& path, int current)>& askForNote,
                const std::function<void(std::vector<std::string>& lines)>& editNote) {
  if (!IsLinkablePath(path)) {
    MessageDlg(LinkableUrl(path) + " holds a line break in its name and is not recorded in ZivOduz.", "Error",
               TMsgDlgType::mtWarning, mbOK);
    return;
  }
  std::vector<std::string> noteLines;
  // Answer is passed by reference, so the reply carries over to later calls in the same run. Once
  // it is kNoteNoToAll, the user is no longer asked.
  if (answer != kNoteNoToAll) answer = askForNote(path, answer);
  try {
    if (answer == kNoteYes) {
      editNote(noteLines);
    } else {
      std::error_code ec;
      // Without a note, any old comment file is removed; a failure to remove it is ignored.
      std::filesystem::remove(GetCommentFileName(path), ec);
    }
    if (!UpdateLink(path, url, noteLines)) AddLink(path, url, noteLines, false);
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
}

int AutoSaveRun(TCaptureList& list, const std::string& folder, const TAutoSaveFrontEnd& frontEnd) {
  return AutoSaveRun(list, list.SelectedIndexes(), folder, frontEnd);
}

int AutoSaveRun(TCaptureList& list, const std::vector<int>& indexes, const std::string& folder,
                const TAutoSaveFrontEnd& frontEnd) {
  int answer = kNoteYes;  // the run's note answer: asked afresh in every run
  int copies = 0;
  int done = 0;
  for (int index : indexes) {
    // Indexes out of range are skipped before the progress call, so they are not counted in it.
    if (index < 0 || index >= list.Count()) continue;
    const TCaptureEntry entry = list.Entry(index);
    // The folder is compared as text, without canonical paths.
    if (FolderOf(entry.path) != folder) {
      std::string copy;
      try {
        copy = CopyToPicFile(entry.path, folder);
      } catch (const Exception& e) {
        MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
      }
      // A failed copy has shown its message and left Copy empty, so the entry stays unchanged and
      // is not counted.
      if (!copy.empty()) {
        ++copies;
        list.SetPath(index, copy);
        list.SetSaved(index, true);
        if (frontEnd.copied) frontEnd.copied(index, copy);
        if (!entry.url.empty()) RecordLink(copy, entry.url, answer, frontEnd.askForNote, frontEnd.editNote);
      }
    }
    // Counts every index in range, whether it was copied, already in the folder or failed.
    if (frontEnd.progress) frontEnd.progress(++done);
  }
  return copies;
}

}  // namespace quorel
