#pragma once
// Wildcard masks for file lists (*.bmp, pic?.*): a small table-driven scanner that walks a mask and a
// name side by side, without backtracking.
//
// Rules (they follow from the table in filematch.cpp): "?" is one character other than "."; "*" is a run
// of characters without a "." (the run ends at the first place where the literal after the "*" occurs);
// "." matches a "." or the end of the name; a "." left at the end of the name is ignored once the mask
// has ended; other characters match without regard to ASCII case (no other case folding).
// Both texts are walked as UTF-8 code points; a byte that is not part of a valid sequence counts as one
// character of its own. "*" and "?" in a name are ordinary characters (Linux names may hold them).
// Never raises and keeps no state.
#include <string_view>

namespace quorel {

// True when Name matches Mask. When it does not and Position is given, it receives the 1-based
// character position in Name at which the scan stopped.
bool MatchesMask(std::string_view mask, std::string_view name, int* position = nullptr);

}  // namespace quorel
