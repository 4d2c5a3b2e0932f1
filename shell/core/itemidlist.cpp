/*
 * Builds, checks and walks item-identifier lists held as little-endian byte chains, and converts
 * them to and from the stored text and drag-and-drop block forms. Every way in, whether MakeItem,
 * FromBytes, StringToPIDL or ReadIdListArray, passes through IsValidItemName or WellFormedSize, so
 * the walkers that follow can loop until they reach a zero cb without bounds checks. Lists from
 * outside are read by WellFormedSize first, which refuses anything that runs past its buffer, and
 * only then copied into a TItemIdList.
 */
#include "shell/core/itemidlist.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace quorel {

namespace {

constexpr size_t kItemHeader = 3;        // u16 cb + u8 kind
constexpr size_t kMaxItemSize = 0xFFFF;  // cb is 16 bits

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool IsKnownKind(uint8_t kind) { return kind >= 1 && kind <= 5; }

// Walks a chain from Data and answers the size of the whole list (terminator included), or 0 when the
// chain is malformed or runs past Size.
size_t WellFormedSize(const uint8_t* data, size_t size) {
  // Pos never exceeds Size, because each step adds a cb already checked against the remaining
  // bytes, so Size - pos cannot wrap. For example, {3,0,1,0,0} passes the Computer item at 0,
  // lands on the zero at 3 and answers 5.
  size_t pos = 0;
  while (true) {
    if (size - pos < 2) return 0;
    const uint16_t cb = ReadU16(data + pos);
    if (cb == 0) return pos + 2;
    // A cb below the 3-byte header would leave a negative name length, and a cb of 1 or 2 could
    // stall the walk or split a header.
    if (cb < kItemHeader || cb > size - pos) return 0;
    const uint8_t kind = data[pos + 2];
    if (!IsKnownKind(kind)) return 0;
    const std::string_view name(reinterpret_cast<const char*>(data + pos + kItemHeader), cb - kItemHeader);
    if (!IsValidItemName(static_cast<TItemKind>(kind), name)) return 0;
    pos += cb;
  }
}

}  // namespace

bool IsValidItemName(TItemKind kind, std::string_view name) {
  // The limit keeps cb = 3 + name size within the 16 bits written by MakeItem.
  if (name.size() > kMaxItemSize - kItemHeader) return false;
  switch (kind) {
    case TItemKind::Computer:
      return name.empty();
    case TItemKind::Place: {
      if (name.empty() || name[0] != '/') return false;
      // The root is the only place that may end in '/'. After that check no name ends in '/', so
      // the last component below is never empty.
      if (name == "/") return true;
      if (name.find('\0') != std::string_view::npos || name.back() == '/') return false;
      size_t start = 1;
      while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // For example, "/a//b" yields an empty part between the slashes and is refused.
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
      }
      return true;
    }
    case TItemKind::Folder:
    case TItemKind::Item:
      return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
             name.find('\0') == std::string_view::npos;
    case TItemKind::Virtual:
      // Bytes of 0x80 and above fail this test whether char is signed (they become negative) or
      // unsigned (they are at least 0x7F).
      return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 0x20 && c < 0x7F && c != '/';
      });
  }
  return false;
}

TItemIdList::TItemIdList() : bytes_{0, 0} {}

std::optional<TItemIdList> TItemIdList::MakeItem(TItemKind kind, std::string_view name) {
  if (!IsValidItemName(kind, name)) return std::nullopt;
  // One allocation of the exact size: folders of thousands of items make one list per item.
  const size_t cb = kItemHeader + name.size();
  // The vector starts zero-filled, so its last two bytes are already the terminator.
  std::vector<uint8_t> bytes(cb + 2);
  bytes[0] = static_cast<uint8_t>(cb & 0xFF);
  bytes[1] = static_cast<uint8_t>(cb >> 8);
  bytes[2] = static_cast<uint8_t>(kind);
  std::copy(name.begin(), name.end(), bytes.begin() + kItemHeader);
  return TItemIdList(std::move(bytes));
}

// An empty name is always accepted for Computer, so MakeItem cannot answer nothing here.
TItemIdList TItemIdList::Computer() { return *MakeItem(TItemKind::Computer, {}); }

std::optional<TItemIdList> TItemIdList::FromBytes(std::span<const uint8_t> bytes) {
  const size_t size = WellFormedSize(bytes.data(), bytes.size());
  // Comparing the walked size with the span's size refuses any bytes after the terminator.
  if (size == 0 || size != bytes.size()) return std::nullopt;
  TItemIdList list;
  list.bytes_.assign(bytes.begin(), bytes.end());
  return list;
}

TItemIdList::TItemIdList(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

size_t TItemIdList::LastOffset() const {
  size_t last = 0;
  // This needs at least one item; on the desktop it would answer 0, the offset of the terminator.
  for (size_t pos = 0; ReadU16(&bytes_[pos]) != 0; pos += ReadU16(&bytes_[pos])) last = pos;
  return last;
}

TItemView TItemIdList::ViewAt(size_t pos) const {
  const uint16_t cb = ReadU16(&bytes_[pos]);
  return {static_cast<TItemKind>(bytes_[pos + 2]),
          std::string_view(reinterpret_cast<const char*>(&bytes_[pos + kItemHeader]), cb - kItemHeader)};
}

// Count, Item and Items walk the chain in place: they are asked of every item of a listed folder.
size_t TItemIdList::Count() const {
  size_t count = 0;
  for (size_t pos = 0; ReadU16(&bytes_[pos]) != 0; pos += ReadU16(&bytes_[pos])) ++count;
  return count;
}

TItemView TItemIdList::Item(size_t index) const {
  size_t pos = 0;
  for (size_t i = 0; i < index; ++i) {
    // Stopping at the terminator keeps pos inside the bytes for any index; a too-large index then
    // fails the check below.
    if (ReadU16(&bytes_[pos]) == 0) break;
    pos += ReadU16(&bytes_[pos]);
  }
  if (ReadU16(&bytes_[pos]) == 0) throw std::out_of_range("TItemIdList::Item: index past the last item");
  return ViewAt(pos);
}

std::vector<TItemView> TItemIdList::Items() const {
  std::vector<TItemView> items;
  items.reserve(Count());
  for (size_t pos = 0; ReadU16(&bytes_[pos]) != 0; pos += ReadU16(&bytes_[pos])) items.push_back(ViewAt(pos));
  return items;
}

TItemIdList TItemIdList::First() const {
  if (IsDesktop()) return {};
  TItemIdList list;
  const uint16_t cb = ReadU16(bytes_.data());
  // The first cb bytes are the first item whole, and a fresh terminator closes it.
  list.bytes_.assign(bytes_.begin(), bytes_.begin() + cb);
  list.bytes_.push_back(0);
  list.bytes_.push_back(0);
  return list;
}

TItemIdList TItemIdList::Last() const {
  if (IsDesktop()) return {};
  TItemIdList list;
  // The copy from the last item's start runs to the end, so the terminator comes along.
  list.bytes_.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(LastOffset()), bytes_.end());
  return list;
}

TItemIdList TItemIdList::Parent() const {
  if (IsDesktop()) return {};
  TItemIdList list;
  const size_t last = LastOffset();
  list.bytes_.reserve(last + 2);
  list.bytes_.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(last));
  list.bytes_.push_back(0);
  list.bytes_.push_back(0);
  return list;
}

TItemIdList TItemIdList::operator+(const TItemIdList& tail) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(bytes_.size() - 2 + tail.bytes_.size());
  // Dropping this list's terminator and appending the tail's, terminator included, gives one
  // chain. For example, Computer (5 bytes) joined with a 6-byte item gives 9 bytes.
  bytes.assign(bytes_.begin(), bytes_.end() - 2);
  bytes.insert(bytes.end(), tail.bytes_.begin(), tail.bytes_.end());
  return TItemIdList(std::move(bytes));
}

TItemIdList& TItemIdList::operator+=(const TItemIdList& tail) {
  bytes_.resize(bytes_.size() - 2);
  bytes_.insert(bytes_.end(), tail.bytes_.begin(), tail.bytes_.end());
  return *this;
}

std::string PIDLToString(const TItemIdList& list) {
  if (list.IsDesktop()) return {};
  std::string text;
  // Each byte takes at most four characters, as in "#255".
  text.reserve(list.Size() * 4);
  for (uint8_t b : list.Bytes()) {
    text += '#';
    text += std::to_string(b);
  }
  return text;
}

std::optional<TItemIdList> StringToPIDL(std::string_view text) {
  if (text.empty()) return TItemIdList();
  if (text[0] != '#') return std::nullopt;
  std::vector<uint8_t> bytes;
  // Each byte takes at least two characters, "#" and one digit.
  bytes.reserve(text.size() / 2);
  size_t pos = 0;
  while (pos < text.size()) {
    ++pos;  // the "#"
    unsigned value = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] != '#') {
      const char c = text[pos++];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Rejecting as soon as the value passes 255 also keeps value from overflowing on long digit
      // runs.
      if (value > 255) return std::nullopt;
      ++digits;
    }
    // This catches "##" and a trailing "#", which leave a number with no digits.
    if (digits == 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(value));
  }
  // The parsed bytes must still form a whole well-formed list. For example, "#3#0#1#0#0" gives the
  // Computer list.
  return TItemIdList::FromBytes(bytes);
}

std::vector<uint8_t> MakeIdListArray(const TIdListArray& array) {
  std::vector<uint8_t> block;
  const size_t n = array.items.size();
  PutU32(block, static_cast<uint32_t>(n));
  // The table holds the count and n + 1 offsets, so the folder list starts right after it. With n
  // = 2 that is 16 bytes, and the folder starts at 16.
  size_t offset = (n + 2) * 4;
  PutU32(block, static_cast<uint32_t>(offset));
  offset += array.folder.Size();
  for (const TItemIdList& item : array.items) {
    PutU32(block, static_cast<uint32_t>(offset));
    offset += item.Size();
  }
  block.insert(block.end(), array.folder.Bytes().begin(), array.folder.Bytes().end());
  for (const TItemIdList& item : array.items) block.insert(block.end(), item.Bytes().begin(), item.Bytes().end());
  return block;
}

std::optional<TIdListArray> ReadIdListArray(std::span<const uint8_t> block) {
  if (block.size() < 4) return std::nullopt;
  // The count is widened to 64 bits, so (n + 2) * 4 cannot overflow for any u32.
  const uint64_t n = ReadU32(block.data());
  // The offset table alone must fit in the block.
  const uint64_t tableEnd = (n + 2) * 4;
  // Once this check passes, n is at most a quarter of the block size, which bounds the reserve
  // below and the offsets read by listAt.
  if (tableEnd > block.size()) return std::nullopt;
  auto listAt = [&](size_t index) -> std::optional<TItemIdList> {
    // Every list lies after the offset table and inside the block.
    const uint32_t offset = ReadU32(block.data() + 4 + index * 4);
    if (offset < tableEnd || offset >= block.size()) return std::nullopt;
    const size_t size = WellFormedSize(block.data() + offset, block.size() - offset);
    if (size == 0) return std::nullopt;
    return TItemIdList::FromBytes(block.subspan(offset, size));
  };
  TIdListArray array;
  auto folder = listAt(0);
  if (!folder) return std::nullopt;
  array.folder = std::move(*folder);
  array.items.reserve(static_cast<size_t>(n));
  for (size_t i = 1; i <= n; ++i) {
    auto item = listAt(i);
    if (!item) return std::nullopt;
    array.items.push_back(std::move(*item));
  }
  return array;
}

int RootFolderToCSIDL(TGXRootFolder root) {
  // The table is indexed by the enumerator's position; a position past its end answers -1.
  static constexpr int kNumbers[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17,
                                     18, 19, 20, 34, 21, 22, 23, 24, 25, 26, 27, -1};
  const auto index = static_cast<size_t>(root);
  return index < std::size(kNumbers) ? kNumbers[index] : -1;
}

}  // namespace quorel
