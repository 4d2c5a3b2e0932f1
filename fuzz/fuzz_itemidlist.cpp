// Item-identifier lists from outside: the stored "#" text, raw list bytes and the drag-and-drop block.
// Whatever is accepted must walk cleanly and write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/core/itemidlist.h"

using namespace quorel;

namespace {
void Walk(const TItemIdList& list) {
  size_t total = 2;
  for (const TItemView& item : list.Items()) total += 3 + item.name.size();
  if (total != list.Size()) std::abort();
  if (!(list.Parent() + list.Last() == list)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto list = StringToPIDL(text)) {
    Walk(*list);
    if (StringToPIDL(PIDLToString(*list)) != list) std::abort();
  }
  if (auto list = TItemIdList::FromBytes({data, size})) Walk(*list);
  if (auto array = ReadIdListArray({data, size})) {
    Walk(array->folder);
    for (const TItemIdList& item : array->items) Walk(item);
    if (ReadIdListArray(MakeIdListArray(*array))->items != array->items) std::abort();
  }
  return 0;
}
