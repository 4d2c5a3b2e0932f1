#include "imaging/formats/jpegbinding.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <jerror.h>

#include "imaging/formats/formaterrors.h"

namespace quorel {

namespace {

constexpr size_t kBufferSize = 65536;

// The error manager shared by both directions. The structure's client_data points here.
struct TJpegErrorGlue {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  bool haveMessage = false;  // a stream callback or a limit check wrote Message itself
};

TJpegErrorGlue& ErrorGlue(j_common_ptr cinfo) { return *static_cast<TJpegErrorGlue*>(cinfo->client_data); }

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  TJpegErrorGlue& g = ErrorGlue(cinfo);
  if (!g.haveMessage) (*cinfo->err->format_message)(cinfo, g.message);
  std::longjmp(g.jump, 1);
}

// Warnings (level < 0) are counted; trace messages are dropped. Nothing is printed.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

// Ends the library call with a message of our own.
[[noreturn]] void FailWith(j_common_ptr cinfo, const char* text) {
  TJpegErrorGlue& g = ErrorGlue(cinfo);
  std::snprintf(g.message, sizeof g.message, "%s", text);
  g.haveMessage = true;
  (*cinfo->err->error_exit)(cinfo);
  std::abort();  // error_exit never returns
}

// Before jpeg_create_*, which clears the structure but keeps err and client_data.
void InstallErrorManager(j_common_ptr cinfo, TJpegErrorGlue& g) {
  cinfo->err = jpeg_std_error(&g.mgr);
  g.mgr.error_exit = ErrorExit;
  g.mgr.emit_message = EmitMessage;
  g.mgr.output_message = OutputMessage;
  cinfo->client_data = &g;
}

// Runs one library call; a fatal error inside it comes back here by longjmp and is raised as EJpegError.
// Call must hold no object with a destructor, since the jump skips its frame.
template <class F>
void Guarded(TJpegErrorGlue& g, F&& call) {
  g.haveMessage = false;
  if (setjmp(g.jump) != 0) throw EJpegError(g.message);
  call();
}

// Stream calls may raise; the exception is stopped here and its message handed to the library's error
// path. Returns -1 when the stream raised.
template <class F>
int64_t CatchStreamError(j_common_ptr cinfo, F&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    TJpegErrorGlue& g = ErrorGlue(cinfo);
    std::snprintf(g.message, sizeof g.message, "%s", e.what());
    g.haveMessage = true;
  } catch (...) {
    TJpegErrorGlue& g = ErrorGlue(cinfo);
    std::snprintf(g.message, sizeof g.message, "%s", "Stream error");
    g.haveMessage = true;
  }
  return -1;
}

}  // namespace

// ---- decompression ----

struct TJpegDecompress::Glue : TJpegErrorGlue {
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  TStream* stream = nullptr;
  bool startOfFile = true;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(kBufferSize);
};

namespace {

TJpegDecompress::Glue& SourceGlue(j_decompress_ptr cinfo) {
  return *static_cast<TJpegDecompress::Glue*>(static_cast<TJpegErrorGlue*>(cinfo->client_data));
}

void InitSource(j_decompress_ptr cinfo) { SourceGlue(cinfo).startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  TJpegDecompress::Glue& g = SourceGlue(cinfo);
  const int64_t n = CatchStreamError(reinterpret_cast<j_common_ptr>(cinfo), [&] {
    return g.stream->Read(g.buffer.data(), static_cast<int64_t>(g.buffer.size()));
  });
  if (n < 0) (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  if (n == 0) {
    // No data at all is an error. A stream that ends early (a truncated file, or one without its last
    // marker) gets an end-of-image marker with a counted warning, as the library's own file source does,
    // so what was there is decoded.
    if (g.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    g.buffer[0] = 0xFF;
    g.buffer[1] = JPEG_EOI;
    g.source.next_input_byte = g.buffer.data();
    g.source.bytes_in_buffer = 2;
    return TRUE;
  }
  g.source.next_input_byte = g.buffer.data();
  g.source.bytes_in_buffer = static_cast<size_t>(n);
  g.startOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& src = *cinfo->src;
  while (count > static_cast<long>(src.bytes_in_buffer)) {
    count -= static_cast<long>(src.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src.next_input_byte += count;
  src.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->progressive_mode && d->input_scan_number > kJpegMaxScans)
    FailWith(cinfo, "Too many scans in the progressive JPEG file");
}

}  // namespace

TJpegDecompress::TJpegDecompress(TStream& source) : glue_(std::make_unique<Glue>()) {
  Glue& g = *glue_;
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&info_), g);
  try {
    Guarded(g, [&] { jpeg_create_decompress(&info_); });
  } catch (...) {
    jpeg_destroy_decompress(&info_);
    throw;
  }
  g.stream = &source;
  g.source.init_source = InitSource;
  g.source.fill_input_buffer = FillInputBuffer;
  g.source.skip_input_data = SkipInputData;
  g.source.resync_to_restart = jpeg_resync_to_restart;
  g.source.term_source = TermSource;
  info_.src = &g.source;
  g.progress.progress_monitor = ProgressMonitor;
  info_.progress = &g.progress;
}

TJpegDecompress::~TJpegDecompress() { jpeg_destroy_decompress(&info_); }

void TJpegDecompress::ReadHeader() {
  Guarded(*glue_, [&] { jpeg_read_header(&info_, TRUE); });
}

void TJpegDecompress::StartDecompress() {
  Guarded(*glue_, [&] { jpeg_start_decompress(&info_); });
}

void TJpegDecompress::ReadScanline(uint8_t* row) {
  Guarded(*glue_, [&] {
    JSAMPROW rows[1] = {row};
    jpeg_read_scanlines(&info_, rows, 1);
  });
}

void TJpegDecompress::FinishDecompress() {
  Guarded(*glue_, [&] { jpeg_finish_decompress(&info_); });
}

// ---- compression ----

struct TJpegCompress::Glue : TJpegErrorGlue {
  jpeg_destination_mgr dest{};
  TStream* stream = nullptr;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(kBufferSize);
};

namespace {

TJpegCompress::Glue& DestGlue(j_compress_ptr cinfo) {
  return *static_cast<TJpegCompress::Glue*>(static_cast<TJpegErrorGlue*>(cinfo->client_data));
}

void InitDestination(j_compress_ptr cinfo) {
  TJpegCompress::Glue& g = DestGlue(cinfo);
  g.dest.next_output_byte = g.buffer.data();
  g.dest.free_in_buffer = g.buffer.size();
}

// Writes the first Count bytes of the buffer; a stream that takes fewer is a write error.
void WriteBuffer(j_compress_ptr cinfo, size_t count) {
  TJpegCompress::Glue& g = DestGlue(cinfo);
  const int64_t n = CatchStreamError(reinterpret_cast<j_common_ptr>(cinfo), [&] {
    return g.stream->Write(g.buffer.data(), static_cast<int64_t>(count));
  });
  if (n < 0) (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  if (n != static_cast<int64_t>(count)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  WriteBuffer(cinfo, DestGlue(cinfo).buffer.size());
  InitDestination(cinfo);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  TJpegCompress::Glue& g = DestGlue(cinfo);
  const size_t used = g.buffer.size() - g.dest.free_in_buffer;
  if (used > 0) WriteBuffer(cinfo, used);
}

}  // namespace

TJpegCompress::TJpegCompress(TStream& dest) : glue_(std::make_unique<Glue>()) {
  Glue& g = *glue_;
  InstallErrorManager(reinterpret_cast<j_common_ptr>(&info_), g);
  try {
    Guarded(g, [&] { jpeg_create_compress(&info_); });
  } catch (...) {
    jpeg_destroy_compress(&info_);
    throw;
  }
  g.stream = &dest;
  g.dest.init_destination = InitDestination;
  g.dest.empty_output_buffer = EmptyOutputBuffer;
  g.dest.term_destination = TermDestination;
  info_.dest = &g.dest;
}

TJpegCompress::~TJpegCompress() { jpeg_destroy_compress(&info_); }

void TJpegCompress::Setup(int width, int height, int components, J_COLOR_SPACE colorSpace, int densityUnit,
                          int xDensity, int yDensity, int quality, bool progressive, bool optimizeCoding) {
  Guarded(*glue_, [&] {
    info_.image_width = static_cast<JDIMENSION>(width);
    info_.image_height = static_cast<JDIMENSION>(height);
    info_.input_components = components;
    info_.in_color_space = colorSpace;
    jpeg_set_defaults(&info_);
    info_.density_unit = static_cast<UINT8>(densityUnit);
    info_.X_density = static_cast<UINT16>(xDensity);
    info_.Y_density = static_cast<UINT16>(yDensity);
    jpeg_set_quality(&info_, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info_);
    info_.optimize_coding = optimizeCoding ? TRUE : FALSE;
  });
}

void TJpegCompress::StartCompress(bool writeAllTables) {
  Guarded(*glue_, [&] { jpeg_start_compress(&info_, writeAllTables ? TRUE : FALSE); });
}

void TJpegCompress::WriteScanline(const uint8_t* row) {
  Guarded(*glue_, [&] {
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
    jpeg_write_scanlines(&info_, rows, 1);
  });
}

void TJpegCompress::FinishCompress() {
  Guarded(*glue_, [&] { jpeg_finish_compress(&info_); });
}

}  // namespace quorel
