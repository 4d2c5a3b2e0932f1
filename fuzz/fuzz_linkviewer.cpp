// The link viewer's model over a whole database on hostile input: opening, the activation's checks
// (which drop the records of pictures gone and write the database), a click and a removal, and opening
// again, with the records, the grid and the stamps agreeing throughout.
//
// Every picture path of the input is moved into one scratch folder (its slashes made "_") before the
// database is written: the activation deletes the notes of pictures gone from a folder that exists, and
// here the only such folder is the scratch one. The other lines stay as fuzzed.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/core/linkgrid.h"
#include "app/core/linkviewer.h"
#include "framework/exceptions.h"
#include "framework/workfolder.h"
#include "scratch_folder.h"

using namespace quorel;

namespace {

const std::string& PictureFolder() {
  static const std::string folder = [] {
    setenv("QUOREL_TEMP_DIR", ScratchFolder().c_str(), 1);
    const std::string pictures = ScratchFolder() + "/pictures";
    if (::mkdir(pictures.c_str(), 0700) != 0) __builtin_trap();
    // Two pictures that stay, so that not every record is dropped.
    std::ofstream(pictures + "/a.png") << "not really a picture";
    std::ofstream(pictures + "/b") << "x";
    return pictures;
  }();
  return folder;
}

// The input with every picture path (the first line of each three) put into PictureFolder().
std::string Confined(std::string_view input) {
  std::string out;
  for (size_t line = 0; !input.empty(); ++line) {
    const size_t end = input.find('\n');
    std::string text(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    const bool hasText = !text.empty() && text != "\r";
    if (line % 3 == 0 && hasText) {
      for (char& c : text)
        if (c == '/') c = '_';
      text = PictureFolder() + "/" + text;
    }
    out += text;
    if (end != std::string_view::npos) out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string db = Confined(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string file = WorkFolderPath("urlpath.dat");
  ScratchWrite(file, reinterpret_cast<const uint8_t*>(db.data()), db.size());

  TLinkViewerModel model;
  try {
    if (!model.Open()) __builtin_trap();
  } catch (const Exception&) {
    return 0;  // too many records: refused whole
  }
  auto consistent = [&] {
    if (model.RowCount() != LinkGridRows(model.Count())) __builtin_trap();
    for (const TLinkRecord& r : model.Records())
      if (r.path.rfind(PictureFolder() + "/", 0) != 0) __builtin_trap();
  };
  consistent();
  const TLinkViewerModel::TRefresh refresh = model.Refresh();
  if (refresh.stamps.size() < static_cast<size_t>(model.Count())) __builtin_trap();
  consistent();
  for (int i = 0; i < model.Count(); ++i) ReadNoteText(GetCommentFileName(model.Records()[size_t(i)].path));
  if (model.SelectCell(1, 0) >= 0) {
    if (!model.HasSelection()) __builtin_trap();
    const int before = model.Count();
    try {
      model.RemoveRecord(model.SelIndex());
      if (model.Count() != before - 1 || model.HasSelection()) __builtin_trap();
    } catch (const Exception&) {
      if (model.Count() != before) __builtin_trap();
    }
  }
  // What the model holds after a write is what the database reads as.
  if (refresh.error.empty()) {
    TLinkViewerModel again;
    const bool exists = again.Open();
    if (exists ? again.Count() != model.Count() : model.Count() != 0) __builtin_trap();
  }
  return 0;
}
