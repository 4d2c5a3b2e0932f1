#include "imaging/formats/tiffstream.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>


namespace quorel {
namespace {

std::atomic<int64_t> g_allocationLimit{int64_t(1) << 31};

// The client handle libtiff passes to the procedures: the stream and the handle's last error text.
struct TTiffClient {
  TStream* stream;
  char lastError[512] = "";
};

TTiffClient* Client(thandle_t handle) { return static_cast<TTiffClient*>(handle); }

// The procedures are called from libtiff's C frames: nothing may be thrown out of them. Reads and
// writes return the true count (a stream that raises counts as 0 bytes): libtiff treats any count
// short of the request as a failed call. (It must never see -1 here: some of its read paths add the
// count to an offset before testing it.)
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  try {
    return static_cast<tmsize_t>(std::max<int64_t>(0, Client(handle)->stream->Read(buffer, size)));
  } catch (...) {
    return 0;
  }
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  try {
    return static_cast<tmsize_t>(std::max<int64_t>(0, Client(handle)->stream->Write(buffer, size)));
  } catch (...) {
    return 0;
  }
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  const TSeekOrigin origin = whence == SEEK_CUR   ? TSeekOrigin::soCurrent
                             : whence == SEEK_END ? TSeekOrigin::soEnd
                                                  : TSeekOrigin::soBeginning;
  try {
    const int64_t pos = Client(handle)->stream->Seek(static_cast<int64_t>(offset), origin);
    return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) {
  try {
    const int64_t size = Client(handle)->stream->Size();
    return size < 0 ? 0 : static_cast<toff_t>(size);
  } catch (...) {
    return 0;
  }
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the message for TiffLastError; returning 1 keeps libtiff's process-wide handler out of it.
int ErrorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  char* text = static_cast<TTiffClient*>(userData)->lastError;
  const size_t size = sizeof TTiffClient::lastError;
  int used = std::snprintf(text, size, "%s: ", module ? module : "");
  if (used < 0 || static_cast<size_t>(used) >= size) used = 0;
  std::vsnprintf(text + used, size - static_cast<size_t>(used), format, args);
  return 1;
}

int WarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void SetTiffAllocationLimit(int64_t bytes) { g_allocationLimit = bytes; }
int64_t TiffAllocationLimit() { return g_allocationLimit; }

TIFF* TiffOpenStream(TStream& stream, TTiffOpenMode mode) {
  // Messages libtiff gives before a handle exists go to its process-wide handlers: silence them too.
  static std::once_flag silenced;
  std::call_once(silenced, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  const char* modeText = mode == tmWrite ? "w" : mode == tmAppend ? "a" : "r";
  auto client = std::make_unique<TTiffClient>(TTiffClient{&stream});
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(g_allocationLimit.load()));
  TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, client.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, nullptr);
  TIFF* tif = TIFFClientOpenExt("", modeText, client.get(), ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                MapProc, UnmapProc, options);
  TIFFOpenOptionsFree(options);
  if (tif) client.release();  // owned by the handle from now on; TiffClose frees it
  return tif;
}

void TiffClose(TIFF* tif) {
  if (!tif) return;
  TTiffClient* client = Client(TIFFClientdata(tif));
  TIFFClose(tif);
  delete client;
}

std::string TiffLastError(TIFF* tif) { return tif ? Client(TIFFClientdata(tif))->lastError : ""; }

int TiffPageCount(TIFF* tif) {
  if (!TIFFSetDirectory(tif, 0)) return 0;
  int count = 1;
  while (TIFFReadDirectory(tif)) ++count;
  return count;
}

void RaiseTiffError(const std::string& text) { throw ETiffError("ETiffError " + text); }

TTiffPtr TiffOpen(TStream& stream, TTiffOpenMode mode) {
  TTiffPtr tif(TiffOpenStream(stream, mode));
  if (!tif) RaiseTiffError("TIFFOpen");
  return tif;
}

void TiffGetField3(TIFF* tif, uint32_t tag, uint16_t** red, uint16_t** green, uint16_t** blue) {
  if (!TIFFGetField(tif, tag, red, green, blue)) RaiseTiffError("TIFFGetField3: Tag = " + std::to_string(tag));
}

void TiffSetIntField(TIFF* tif, uint32_t tag, uint32_t value) {
  if (!TIFFSetField(tif, tag, value)) RaiseTiffError("TIFFSetIntField: Tag = " + std::to_string(tag));
}

void TiffSetFloatField(TIFF* tif, uint32_t tag, double value) {
  if (!TIFFSetField(tif, tag, value)) RaiseTiffError("TIFFSetFloatField: Tag = " + std::to_string(tag));
}

void TiffSetField(TIFF* tif, uint32_t tag, const char* value) {
  if (!TIFFSetField(tif, tag, value)) RaiseTiffError("TIFFSetField: Tag = " + std::to_string(tag));
}

void TiffSetColormap(TIFF* tif, uint16_t* red, uint16_t* green, uint16_t* blue) {
  if (!TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue)) RaiseTiffError("TIFFSetColormap");
}

}  // namespace quorel
