#pragma once
// One batch conversion run: a list of source files, taken once when the run starts, converted one after
// the other into one format in a destination folder. The run names each new file, asks before any
// existing file is replaced, reports a file that fails with its own path and the reason, and goes on
// with the next one; it stops between files when the caller asks it to.
//
// Loading and writing a picture are the caller's (the batch window loads into the image editor's viewer
// and writes through the editor's writers), reached through TBatchTarget. Plain C++ without widgets;
// everything runs on the caller's thread, and nothing here raises.
#include <string>
#include <vector>

namespace quorel {

// The formats the batch window offers, in its list's order.
inline constexpr const char* kBatchFormats[7] = {".BMP", ".GIF", ".JPG", ".PCX", ".PNG", ".TGA", ".TIF"};

// How a file is written, chosen by its extension compared without case.
enum class TBatchWriter { Gif, Jpeg, ByExtension, Invalid };
TBatchWriter BatchWriterFor(const std::string& fileName);
// The message shown for a destination whose extension is none of the seven.
std::string InvalidBatchFormatMessage(const std::string& fileName);

// Name with the part from its last dot on replaced by Ext; a name without a dot gets Ext appended
// ("a.b.png", ".GIF" -> "a.b.GIF"; "readme" -> "readme.GIF").
std::string BatchDestinationName(const std::string& fileName, const std::string& ext);
// Folder and Name joined with exactly one "/".
std::string BatchJoinPath(const std::string& folder, const std::string& name);
// The entry of Folder named Name, else one whose name differs from Name only in ASCII case (the one
// first in byte order); "" when there is neither. The name comes back as it is spelled on disk.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name);

// The message of a file that failed (the question before replacing one is filetransfer.h's
// OverwriteQuestion).
std::string BatchFailureMessage(const std::string& sourcePath, const std::string& reason);

// One file of the run: its path and its file name (both bytes, as the file system has them), and the
// row it stands on in the source list (for the progress bar).
struct TBatchSource {
  std::string path;
  std::string name;
  int row = 0;
};

enum class TBatchOutcome { Written, Skipped, Failed, NotRun };
struct TBatchResult {
  std::string source;
  std::string destination;  // the file written or offered ("" when the source failed to load)
  TBatchOutcome outcome = TBatchOutcome::NotRun;
  std::string error;        // the reason of a failure
};

// What a run asks of its caller. Load and Save raise (std::exception) with the reason on failure;
// Save must leave an existing file as it was when it fails.
class TBatchTarget {
public:
  virtual ~TBatchTarget() = default;
  virtual void Load(const std::string& path) = 0;
  virtual void Save(const std::string& path) = 0;
  // True to replace ExistingPath.
  virtual bool ConfirmOverwrite(const std::string& existingPath) = 0;
  virtual void ReportFailure(const std::string& message) = 0;
  // Before each file: the source list's row it stands on.
  virtual void Progress(int row) { (void)row; }
  // True when the run must stop before the next file.
  virtual bool StopRequested() const { return false; }
};

// Converts every source into DestFolder with extension Ext, in order: one result per source.
std::vector<TBatchResult> RunBatchConversion(const std::vector<TBatchSource>& sources, const std::string& destFolder,
                                             const std::string& ext, TBatchTarget& target);

// What the end of a run says: "Done" when every file was converted or left as the user asked; how many
// of how many files were converted when some failed ("1 of 3 files converted; 2 failed."), so a run
// that wrote nothing never reads as a success; and how far a stopped run got ("Stopped after 2 of 5
// files; 2 converted.").
std::string BatchSummary(const std::vector<TBatchResult>& results);

}  // namespace quorel
