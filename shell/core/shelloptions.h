#pragma once
// What the user may do in an explorer list or tree view: the views' Options, a set of bits. The context
// menu, drag and drop and the keys of the views all read the same set.
#include <cstdint>

namespace quorel {

// One bit per option, in the order the views' stored settings know them.
enum TGXETVOption : uint32_t {
  tvoContextMenu = 1u << 0,
  tvoAllowRename = 1u << 1,
  tvoAllowDelete = 1u << 2,
  tvoAllowCopy = 1u << 3,
  tvoAllowCut = 1u << 4,
  tvoAllowPaste = 1u << 5,
  tvoAllowExecute = 1u << 6,
  tvoDragDrop = 1u << 7,
};
using TGXETVOptions = uint32_t;

}  // namespace quorel
