// Node order, names, program test, list search and the Properties text.
#include "shell/core/shellitems.h"

#include <algorithm>

#include "shell/core/filetransfer.h"
#include "shell/core/shellcommon.h"
#include "shell/core/utf8.h"

namespace quorel {

namespace {

constexpr size_t kTypeNameMaxChars = 80;

// Text cut after Max characters (a byte that starts no valid sequence counts as one).
std::string CutChars(const std::string& text, size_t max) {
  // Each step counts one character: a valid sequence advances by its length, an invalid byte by
  // one, so with max 1 the text "éa" keeps its two bytes of "é".
  size_t i = 0;
  for (size_t chars = 0; i < text.size() && chars < max; ++chars) {
    uint32_t cp = 0;
    const size_t n = Utf8SequenceAt(text, i, &cp);
    i += n ? n : 1;
  }
  return text.substr(0, i);
}

// Types of programs the desktop would run rather than open.
bool IsProgramType(std::string_view mime) {
  static constexpr std::string_view kPrograms[] = {
      "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
      "application/x-shellscript", "text/x-shellscript",          "application/x-perl",
      "text/x-python",             "text/x-python3",              "application/x-python-code",
  };
  // Exact text match against the list; a MIME name not spelled as listed is not a program.
  return std::find(std::begin(kPrograms), std::end(kPrograms), mime) != std::end(kPrograms);
}

}  // namespace

int CompareShellNodes(const TShellNodeKey* a, const TShellNodeKey* b) {
  // Identity of the two key pointers is the only sameness test; B's parent folder is never looked
  // at.
  if (!a || !b || a == b || !a->parentFolder) return 0;
  if (a->relative && b->relative) {
    // Both relatives are ordered by A's parent folder, in its name column.
    const int r = a->parentFolder->CompareIDs(0, *a->relative, *b->relative);
    if (r != 0) return r;
  }
  const int c = a->caption.compare(b->caption);
  // compare may answer any magnitude; it is reduced to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string GetDisplayNameOf(const TShellFolder& folder, const TItemIdList& relative) {
  return folder.GetDisplayNameOf(relative, TDisplayName::Normal);
}

std::string GetTypeName(const TShellNamespace& ns, const TItemIdList& absolute) {
  if (absolute.IsDesktop()) return {};
  const auto parent = ns.Bind(absolute.Parent());
  if (!parent) return {};
  return CutChars(parent->TypeOf(absolute.Last()).description, kTypeNameMaxChars);
}

bool IsExecutable(const TShellNamespace& ns, const std::string& path) {
  TStatInfo st;
  // Follows links, so a link to an executable file counts; a folder or special file never does.
  if (ns.Fs().Stat(path, true, st) != 0 || st.type != TFileType::Regular) return false;
  if (ns.Fs().Access(path, kAccessExecute) != 0) return false;
  return IsProgramType(ns.Provider().TypeOf(TObjectClass::File, BaseName(path), path).mimeName);
}

int IndexOfKey(std::span<const TItemIdList> lists, const TItemIdList& item) {
  for (size_t i = 0; i < lists.size(); ++i)
    if (lists[i].Bytes() == item.Bytes()) return static_cast<int>(i);
  return -1;
}

std::string PermissionText(uint32_t mode) {
  std::string text;
  // Shifts 6, 3 and 0 take the owner, group and other triples: 0750 gives "rwxr-x---". Setuid,
  // setgid and sticky bits are not shown.
  for (int shift = 6; shift >= 0; shift -= 3) {
    text += (mode >> shift) & 4 ? 'r' : '-';
    text += (mode >> shift) & 2 ? 'w' : '-';
    text += (mode >> shift) & 1 ? 'x' : '-';
  }
  return text;
}

std::string PropertiesText(const TShellNamespace& ns, const std::string& path) {
  TStatInfo st;
  std::string text = "Name: " + BaseName(path) + "\n";
  // Not followed, so a link is described by itself; on failure the text is the name line and the
  // error message.
  if (const int err = ns.Fs().Stat(path, false, st)) return text + ErrorText(err);
  TObjectClass cls = TObjectClass::File;
  switch (st.type) {
    case TFileType::Directory: cls = TObjectClass::Folder; break;
    case TFileType::Fifo: cls = TObjectClass::Fifo; break;
    case TFileType::Socket: cls = TObjectClass::Socket; break;
    case TFileType::CharDevice: cls = TObjectClass::CharDevice; break;
    case TFileType::BlockDevice: cls = TObjectClass::BlockDevice; break;
    default: break;
  }
  std::string type = ns.Provider().TypeOf(cls, BaseName(path), path).description;
  // A link's type line is replaced by its target; if ReadLink fails the target stays empty and the
  // line reads "Link to ".
  if (st.type == TFileType::Symlink) {
    std::string target;
    ns.Fs().ReadLink(path, target);
    type = "Link to " + target;
  }
  text += "Type: " + type + "\n";
  text += "Folder: " + FolderOf(path) + "\n";
  // Only regular files get a size line; links and folders do not.
  if (st.type == TFileType::Regular)
    text += "Size: " + FormatThousands(ns, std::to_string(st.size)) + (st.size == 1 ? " byte\n" : " bytes\n");
  text += "Modified: " + ns.Provider().FormatDateTime(st.mtimeNs) + "\n";
  text += "Permissions: " + PermissionText(st.mode);
  return text;
}

}  // namespace quorel
