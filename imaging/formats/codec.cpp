/*
 * Dispatches codec calls to three format rows (BMP, PCX, TGA) chosen by file type index. Each
 * entry point checks its pointers and index, turning bad ones into CODEC_BADARG, before forwarding
 * to the row's function. All file access goes through a per-thread routine table that defaults to
 * TStream-backed routines and can be replaced with codec_io_setup. Helpers cover case-insensitive
 * option-word search, extension lookup, error texts and a read-ahead buffer.
 */
#include "imaging/formats/codec.h"

#include <cctype>
#include <cstring>
#include <new>

#include "framework/streams.h"
#include "imaging/formats/codec_private.h"

namespace quorel {
namespace {

// The default file routines: the handle is a TStream. Open and create make a file stream that close
// frees; the codecs themselves only seek, read and write the caller's stream.
codec_handle StreamOpen(const char* name, int flags) {
  // Every routine catches all exceptions and returns a failure value instead, null here and -1
  // below, so no exception escapes into codec code.
  try {
    // The low two bits of Flags choose the mode: 0 read, 1 write, anything else read-write.
    const unsigned mode = (flags & 3) == 0 ? fmOpenRead : (flags & 3) == 1 ? fmOpenWrite : fmOpenReadWrite;
    return new TFileStream(name, mode);
  } catch (...) {
    return nullptr;
  }
}
// Create is open with the create and truncate flags (0x300) added to the caller's: a new, empty file.
codec_handle StreamCreate(const char* name, int) {
  try {
    // The caller's flags are ignored, and fmCreate alone is used.
    return new TFileStream(name, fmCreate);
  } catch (...) {
    return nullptr;
  }
}
int StreamClose(codec_handle h) {
  auto* stream = static_cast<TStream*>(h);
  try {
    // Closing explicitly lets a close failure be reported as -1. The stream is deleted on both
    // paths, so the handle is dead either way.
    if (auto* file = dynamic_cast<TFileStream*>(stream)) file->Close();
  } catch (...) {
    delete stream;
    return -1;
  }
  delete stream;
  return 0;
}
int64_t StreamSeek(codec_handle h, int64_t offset, int origin) {
  try {
    // Codec origins 0, 1 and 2 are cast unchanged to TSeekOrigin.
    return static_cast<TStream*>(h)->Seek(offset, static_cast<TSeekOrigin>(origin));
  } catch (...) {
    return -1;
  }
}
int64_t StreamRead(codec_handle h, void* buffer, int64_t count) {
  try {
    return static_cast<TStream*>(h)->Read(buffer, count);
  } catch (...) {
    return -1;
  }
}
int64_t StreamWrite(codec_handle h, const void* buffer, int64_t count) {
  try {
    return static_cast<TStream*>(h)->Write(buffer, count);
  } catch (...) {
    return -1;
  }
}

// The field order matches the parameter order of codec_io_setup.
constexpr codec_io_routines kStreamRoutines{StreamOpen, StreamCreate, StreamClose, StreamSeek, StreamRead, StreamWrite};

// Each thread has its own routine set, so a test that swaps in failing routines, or a decode on a worker
// thread, never changes what another thread's codec call uses.
thread_local codec_io_routines tls_io = kStreamRoutines;

// A position in this array is the file type index used by every entry point, and kFormatCount must
// equal its length.
const codec_format_row* const kFormats[] = {&codec_bmp_row, &codec_pcx_row, &codec_tga_row};
constexpr int kFormatCount = 3;

const codec_format_row* Row(int index) { return index >= 0 && index < kFormatCount ? kFormats[index] : nullptr; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

// Calls Visit(word, length) for each word of Text split at blanks, tabs and commas, until it returns true;
// returns the word it stopped at, or null.
template <class F>
const char* FindWord(const char* text, F visit) {
  const char* p = text;
  while (*p) {
    while (*p && IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    // Runs of separators produce empty words, which are skipped. For "inv, x", Visit sees "inv"
    // and then "x".
    if (p > start && visit(start, static_cast<size_t>(p - start))) return start;
  }
  return nullptr;
}

bool SameTextN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Indexed directly by codes 0 to 9, so the order must follow the codes.
const char* const kGenericTexts[] = {"ok",
                                     "out of memory",
                                     "not supported",
                                     "bad option(s)",
                                     "not found",
                                     "bad magic number / signiture block",
                                     "bad bitmap size",
                                     "can't read file",
                                     "can't write file",
                                     "bad argument to codec function"};

}  // namespace

int codec_init() { return CODEC_OK; }
int codec_deinit() { return CODEC_OK; }

int codec_io_setup(codec_handle (*open)(const char*, int), codec_handle (*create)(const char*, int),
                   int (*close)(codec_handle), int64_t (*seek)(codec_handle, int64_t, int),
                   int64_t (*read)(codec_handle, void*, int64_t), int64_t (*write)(codec_handle, const void*, int64_t)) {
  // Only the calling thread's table changes, and the routines are not checked for null.
  tls_io = codec_io_routines{open, create, close, seek, read, write};
  return CODEC_OK;
}

codec_handle codec_file_open(const char* name, int flags) { return tls_io.open(name, flags); }
codec_handle codec_file_create(const char* name, int flags) { return tls_io.create(name, flags); }
int codec_file_close(codec_handle handle) { return tls_io.close(handle); }
int64_t codec_file_seek(codec_handle handle, int64_t offset, int origin) { return tls_io.seek(handle, offset, origin); }
int64_t codec_file_read(codec_handle handle, void* buffer, int64_t count) {
  // A zero or negative count returns 0 without calling the routine.
  return count <= 0 ? 0 : tls_io.read(handle, buffer, count);
}
int64_t codec_file_write(codec_handle handle, const void* buffer, int64_t count) {
  return count <= 0 ? 0 : tls_io.write(handle, buffer, count);
}

int64_t codec_file_size(codec_handle h) {
  // The size is found by seeking to the end and back. It returns -1 when the current position
  // cannot be read or restored.
  const int64_t pos = codec_file_seek(h, 0, 1);
  if (pos < 0) return -1;
  const int64_t size = codec_file_seek(h, 0, 2);
  if (codec_file_seek(h, pos, 0) != pos) return -1;
  return size;
}

int codec_query_filetype_count(int* count) {
  if (!count) return CODEC_BADARG;
  *count = kFormatCount;
  return CODEC_OK;
}

// Returns the text after the last dot, or the empty tail of Name when there is no dot or when the
// first slash or backslash comes after that dot. "File.bmp" gives "bmp".
const char* codec_file_extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return name + std::strlen(name);
  const char* sep = std::strpbrk(name, "/\\");
  if (sep && sep > dot) return name + std::strlen(name);
  return dot + 1;
}

int codec_guess_filetype(const char* name, int* index) {
  if (!name || !index) return CODEC_BADARG;
  const char* ext = codec_file_extension(name);
  const size_t len = std::strlen(ext);
  // The first row whose extension list holds Ext, ignoring case, wins. An empty Ext never matches,
  // because empty words are never visited, so it gives CODEC_NOTFOUND.
  for (int i = 0; i < kFormatCount; ++i) {
    codec_format_info fi;
    kFormats[i]->query(&fi);
    const char* hit =
        FindWord(fi.extensions, [&](const char* w, size_t n) { return n == len && SameTextN(w, ext, len); });
    if (hit) {
      *index = i;
      return CODEC_OK;
    }
  }
  return CODEC_NOTFOUND;
}

int codec_query_filetype(int index, codec_format_info* info) {
  const codec_format_row* row = Row(index);
  if (!info || !row) return CODEC_BADARG;
  return row->query(info);
}

int codec_read_header(const char* name, codec_handle handle, int index, codec_info* info, const char* options) {
  const codec_format_row* row = Row(index);
  if (!name || !info || !options || !row) return CODEC_BADARG;
  return row->read_header(handle, info, options);
}

int codec_read_palette(codec_handle handle, int index, codec_info* info, codec_rgb* palette) {
  const codec_format_row* row = Row(index);
  if (!info || !palette || !row) return CODEC_BADARG;
  return row->read_palette(handle, info, palette);
}

int codec_read_data(codec_handle handle, int index, codec_info* info, uint8_t* data) {
  const codec_format_row* row = Row(index);
  if (!info || !data || !row) return CODEC_BADARG;
  // The size is checked before the row writes pixels into Data.
  if (!codec_size_ok(info->width, info->height, info->bits_per_pixel)) return CODEC_BADSIZE;
  return row->read_data(handle, info, data);
}

int codec_write(const char* name, codec_handle handle, int index, const codec_info* info, const codec_rgb* palette,
                const uint8_t* data, const char* options) {
  const codec_format_row* row = Row(index);
  if (!name || !options || !info || !data || !row) return CODEC_BADARG;
  // Every format except 24-bit needs a palette.
  if (info->bits_per_pixel != 24 && !palette) return CODEC_BADARG;
  if (!codec_size_ok(info->width, info->height, info->bits_per_pixel)) return CODEC_BADSIZE;
  return row->write(handle, info, palette, data, options);
}

const char* codec_error_text(int code) {
  // Codes 0 to 9 have shared texts. Any other code is offered to each row in order, and the first
  // text found is used.
  if (code >= 0 && code <= 9) return kGenericTexts[code];
  for (const codec_format_row* row : kFormats)
    if (const char* text = row->error_text(code)) return text;
  return "general error";
}

const char* codec_find_word(const char* options, const char* word) {
  if (!options || !word) return nullptr;
  const size_t len = std::strlen(word);
  // Matches whole words only, ignoring case, and returns a pointer into Options at the word.
  return FindWord(options, [&](const char* w, size_t n) { return n == len && SameTextN(w, word, len); });
}

const char* codec_find_word_prefix(const char* options, const char* prefix) {
  if (!options || !prefix) return nullptr;
  const size_t len = std::strlen(prefix);
  // Matches any word that starts with Prefix, so the caller can read the rest of that word.
  return FindWord(options, [&](const char* w, size_t n) { return n >= len && SameTextN(w, prefix, len); });
}

codec_read_ahead* codec_create_ahead(codec_handle handle) {
  // The nothrow new returns null when memory runs out instead of raising.
  auto* ahead = new (std::nothrow) codec_read_ahead;
  if (ahead) ahead->handle = handle;
  return ahead;
}

void codec_destroy_ahead(codec_read_ahead* ahead) { delete ahead; }

int codec_read_ahead_refill(codec_read_ahead* ahead) {
  const int64_t n = codec_file_read(ahead->handle, ahead->buffer, codec_read_ahead::size);
  if (n < 1) {
    ahead->position = ahead->valid = 0;
    return -1;
  }
  ahead->valid = static_cast<int32_t>(n);
  // Position 1 marks the returned first byte as consumed. On end of file or an error, the buffer
  // is emptied and -1 returned.
  ahead->position = 1;
  return ahead->buffer[0];
}

// The weights sum to 100, so for 0 to 255 channels the result runs from 0 to 25500 (white).
int codec_brightness(const codec_rgb& rgb) { return 30 * rgb.red + 60 * rgb.green + 10 * rgb.blue; }

}  // namespace quorel
