#pragma once
// The parameters of one file operation of the explorer views (copy, delete, move or rename a set of
// source files, with or without a destination), kept together so that a view can fill them in and hand
// them to whatever carries the operation out. It performs nothing itself and never touches the disk.
#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

enum class TGXOperation : uint8_t { foCopy, foDelete, foMove, foRename };

// One bit each, so that a set of them is one number.
enum TGXOpFlag : uint16_t {
  ofAllowUndo = 0x001,
  ofFilesOnly = 0x002,
  ofMultipleDests = 0x004,
  ofNoConfirmation = 0x008,
  ofNoConfirmNewDir = 0x010,
  ofRenameOnCollision = 0x020,
  ofSilent = 0x040,
  ofSimpleProgress = 0x080,
};
using TGXOpFlags = uint16_t;

// A plain value: copying it copies both lists, so a holder never shares them with the caller.
struct TGXFileOperation {
  std::vector<std::string> SourceFiles;
  std::vector<std::string> Destination;
  TGXOperation FileOperation = TGXOperation::foCopy;
  TGXOpFlags OpFlags = ofAllowUndo;
  std::string ProgressTitle;

  bool Has(TGXOpFlag flag) const { return (OpFlags & flag) != 0; }
};

}  // namespace quorel
