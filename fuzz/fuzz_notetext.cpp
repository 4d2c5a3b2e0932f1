// Notes for the note editor on hostile input: any bytes either are refused or give lines that, saved
// as the editor saves them (each line ended by CR LF), read back as the same lines (unless the CR LF
// endings made the note too large to be read again).
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/linkviewer.h"

using namespace quorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TNoteText note = ParseNoteText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (note.status != TNoteStatus::Text) return 0;
  std::string saved;
  for (const std::string& line : note.lines) saved += line + "\r\n";
  if (saved.size() > kMaxNoteBytes) return 0;  // LF endings grown to CR LF: refused as too large next time
  const TNoteText again = ParseNoteText(saved);
  if (again.status != TNoteStatus::Text || again.lines != note.lines) __builtin_trap();
  return 0;
}
