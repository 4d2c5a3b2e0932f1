// The batch conversion run: names, the existence check, per-file failures.
#include "shell/core/batchconvert.h"

#include <dirent.h>

#include <algorithm>
#include <exception>
#include <memory>

namespace quorel {

namespace {

// Only A to Z are folded, so bytes outside ASCII, such as those of UTF-8 names, compare exactly.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A dot counts only in the last path component, so "dir.v2/readme" gives "" rather than
// ".v2/readme"; the result keeps its dot, so "x.JPG" gives ".jpg".
std::string LowerExtensionOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return LowerAscii(fileName.substr(dot));
}

}  // namespace

TBatchWriter BatchWriterFor(const std::string& fileName) {
  const std::string ext = LowerExtensionOf(fileName);
  if (ext == ".gif") return TBatchWriter::Gif;
  if (ext == ".jpg") return TBatchWriter::Jpeg;
  if (ext == ".bmp" || ext == ".pcx" || ext == ".png" || ext == ".tga" || ext == ".tif") return TBatchWriter::ByExtension;
  return TBatchWriter::Invalid;
}

std::string InvalidBatchFormatMessage(const std::string& fileName) {
  return fileName + " is not a valid formats:\nBMP, GIF, JPG, PCX, PNG, TGA, and TIF";
}

// Unlike LowerExtensionOf, this ignores slashes, so it expects a bare file name; the run passes
// source.name.
std::string BatchDestinationName(const std::string& fileName, const std::string& ext) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return fileName + ext;
  return fileName.substr(0, dot) + ext;
}

// Trailing slashes are trimmed but a lone "/" is kept: "/tmp//" and "a.png" give "/tmp/a.png", "/"
// and "a.png" give "/a.png".
std::string BatchJoinPath(const std::string& folder, const std::string& name) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return base + name;
  return base + "/" + name;
}

// An exact match returns at once; otherwise the byte-order smallest case variant is kept, so the
// answer does not depend on readdir's order. An unreadable folder gives "", which the run takes as
// no existing file.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return "";
  const std::string wanted = LowerAscii(name);
  std::string best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string entryName = entry->d_name;
    if (entryName == name) return entryName;
    if (LowerAscii(entryName) == wanted && (best.empty() || entryName < best)) best = entryName;
  }
  return best;
}

std::string BatchFailureMessage(const std::string& sourcePath, const std::string& reason) {
  return sourcePath + "\n" + reason;
}

std::vector<TBatchResult> RunBatchConversion(const std::vector<TBatchSource>& sources, const std::string& destFolder,
                                             const std::string& ext, TBatchTarget& target) {
  // Every result starts as NotRun, so after a stop the remaining entries keep that outcome with
  // only their source set.
  std::vector<TBatchResult> results(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    const TBatchSource& source = sources[i];
    TBatchResult& result = results[i];
    result.source = source.path;
    if (target.StopRequested()) continue;  // NotRun
    // Progress comes before Load, so the bar shows the file being worked on.
    target.Progress(source.row);
    try {
      target.Load(source.path);
      const std::string wanted = BatchDestinationName(source.name, ext);
      // A file of the same name in another case is the file the user means: it is asked about and
      // replaced under its own spelling, never written beside.
      const std::string existing = FindEntryIgnoringCase(destFolder, wanted);
      // The destination is set before the question and the save, so Skipped and a failed Save
      // still record the path; only a failed Load leaves it "".
      result.destination = BatchJoinPath(destFolder, existing.empty() ? wanted : existing);
      if (!existing.empty() && !target.ConfirmOverwrite(result.destination)) {
        result.outcome = TBatchOutcome::Skipped;
        continue;
      }
      target.Save(result.destination);
      result.outcome = TBatchOutcome::Written;
    } catch (const std::exception& e) {
      result.outcome = TBatchOutcome::Failed;
      result.error = e.what();
      target.ReportFailure(BatchFailureMessage(source.path, result.error));
    } catch (...) {
      result.outcome = TBatchOutcome::Failed;
      result.error = "Unknown error";
      target.ReportFailure(BatchFailureMessage(source.path, result.error));
    }
  }
  return results;
}

std::string BatchSummary(const std::vector<TBatchResult>& results) {
  // Skipped counts as taken but neither written nor failed, so a run whose replacements were all
  // declined ends "Done".
  size_t taken = 0, written = 0, failed = 0;
  for (const TBatchResult& result : results) {
    taken += result.outcome != TBatchOutcome::NotRun;
    written += result.outcome == TBatchOutcome::Written;
    failed += result.outcome == TBatchOutcome::Failed;
  }
  const std::string total = std::to_string(results.size()) + (results.size() == 1 ? " file" : " files");
  // The stop test comes first: 5 files, stop after 2 written gives "Stopped after 2 of 5 files; 2
  // converted."
  if (taken < results.size())
    return "Stopped after " + std::to_string(taken) + " of " + total + "; " + std::to_string(written) + " converted.";
  // For 3 files with 1 written and 2 failed this gives "1 of 3 files converted; 2 failed."; an
  // empty list ends "Done".
  if (failed > 0)
    return std::to_string(written) + " of " + total + " converted; " + std::to_string(failed) + " failed.";
  return "Done";
}

}  // namespace quorel
