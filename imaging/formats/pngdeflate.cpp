#include "imaging/formats/pngdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <utility>

#include "framework/targetclones.h"
#include "imaging/formats/formaterrors.h"
#include "imaging/forrows.h"

namespace quorel {
namespace {

// Deflate's window: how far back a band's first matches can reach into the band before.
constexpr size_t kWindowBytes = 32768;
// Below this many bytes of filtered rows another band does not win back its costs (the dictionary, the
// flush).
constexpr uint64_t kMinBandBytes = 256 * 1024;
// Bands per processor: the threads take the next band as they finish one, so a band of costly rows (a
// photo on a flat desktop) or a thread the machine holds back does not keep the others waiting.
constexpr int kBandsPerProcessor = 4;
// Filtered rows go to deflate this many bytes at a time, while they are still in the cache.
constexpr size_t kStageBytes = 64 * 1024;
// The filters' sums are kept in 32 bits: at most 128 a byte, over this many bytes at a time.
constexpr size_t kSumSpan = size_t(1) << 24;
// Zero bytes before each row buffer: the pixel left of the first one, and the one above it, read as 0.
constexpr size_t kPad = 8;

enum TFilterType : uint8_t { ftNone, ftSub, ftUp, ftAverage, ftPaeth };

struct TPass {
  int x0, y0, dx, dy;
};
constexpr TPass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr TPass kWholePicture = {0, 0, 1, 1};

// The rows of one pass (the whole picture when not interlaced) in the sequence of filtered rows.
struct TRun {
  TPass pass;
  int width = 0, rows = 0;
  size_t rawBytes = 0;  // a row's bytes before filtering
  int first = 0;        // the sequence index of its first row
  uint64_t offset = 0;  // the filtered bytes before its first row
  size_t RowBytes() const { return rawBytes + 1; }
};

// Where every filtered row lies in the sequence.
class TLayout {
public:
  explicit TLayout(const TPngPixels& pixels) {
    auto add = [&](const TPass& pass) {
      TRun run;
      run.pass = pass;
      run.width = pixels.width > pass.x0 ? (pixels.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
      run.rows = pixels.height > pass.y0 ? (pixels.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
      if (run.width == 0 || run.rows == 0) return;  // an empty pass has no rows at all
      run.rawBytes = (size_t(run.width) * size_t(pixels.bitsPerPixel) + 7) / 8;
      run.first = rows_;
      run.offset = bytes_;
      rows_ += run.rows;
      bytes_ += uint64_t(run.rows) * run.RowBytes();
      maxRawBytes_ = std::max(maxRawBytes_, run.rawBytes);
      runs_.push_back(run);
    };
    if (pixels.interlaced)
      for (const TPass& pass : kAdam7) add(pass);
    else
      add(kWholePicture);
  }

  int Rows() const { return rows_; }
  uint64_t Bytes() const { return bytes_; }
  size_t MaxRawBytes() const { return maxRawBytes_; }
  const std::vector<TRun>& Runs() const { return runs_; }

  // The index in Runs of the run holding row Row (below Rows).
  size_t RunOf(int row) const {
    size_t r = 0;
    while (r + 1 < runs_.size() && runs_[r + 1].first <= row) ++r;
    return r;
  }
  // The filtered bytes before row Row (Rows: all of them).
  uint64_t Offset(int row) const {
    if (row >= rows_) return bytes_;
    const TRun& run = runs_[RunOf(row)];
    return run.offset + uint64_t(row - run.first) * run.RowBytes();
  }
  // The row holding filtered byte Byte (below Bytes).
  int RowHolding(uint64_t byte) const {
    for (const TRun& run : runs_) {
      const uint64_t end = run.offset + uint64_t(run.rows) * run.RowBytes();
      if (byte < end) return run.first + static_cast<int>((byte - run.offset) / run.RowBytes());
    }
    return rows_ - 1;
  }

private:
  std::vector<TRun> runs_;
  int rows_ = 0;
  uint64_t bytes_ = 0;
  size_t maxRawBytes_ = 0;
};

// A filtered byte's weight in the choice of filter: the byte read as a signed value, without its sign.
inline uint8_t Magnitude(uint8_t v) { return std::min<uint8_t>(v, uint8_t(0 - v)); }

// Each filter over bytes Begin .. End - 1 of a row, with Bpp the bytes of a whole pixel (at least 1):
// writes the filtered bytes to Out and answers the sum of their magnitudes. Raw and Prior (the row above)
// have Bpp readable zero bytes before their start: the pixels left of the first one.
QUOREL_TARGET_CLONES uint32_t SumOfRaw(const uint8_t* __restrict raw, size_t begin, size_t end) {
  uint32_t sum = 0;
  for (size_t i = begin; i < end; ++i) sum += Magnitude(raw[i]);
  return sum;
}

// Out[i] := Raw[i] - Predict(i), inlined into each filter so that each loop is vectorised on its own.
template <class Predict>
[[gnu::always_inline]] inline uint32_t FilterBy(const uint8_t* __restrict raw, uint8_t* __restrict out, size_t begin,
                                                size_t end, Predict predict) {
  uint32_t sum = 0;
  for (size_t i = begin; i < end; ++i) {
    const uint8_t v = uint8_t(raw[i] - predict(i));
    out[i] = v;
    sum += Magnitude(v);
  }
  return sum;
}

QUOREL_TARGET_CLONES uint32_t FilterSub(const uint8_t* __restrict raw, uint8_t* __restrict out, size_t begin,
                                        size_t end, size_t bpp) {
  const uint8_t* left = raw - bpp;
  return FilterBy(raw, out, begin, end, [left](size_t i) { return left[i]; });
}

QUOREL_TARGET_CLONES uint32_t FilterUp(const uint8_t* __restrict raw, const uint8_t* __restrict prior,
                                       uint8_t* __restrict out, size_t begin, size_t end) {
  return FilterBy(raw, out, begin, end, [prior](size_t i) { return prior[i]; });
}

QUOREL_TARGET_CLONES uint32_t FilterAverage(const uint8_t* __restrict raw, const uint8_t* __restrict prior,
                                            uint8_t* __restrict out, size_t begin, size_t end, size_t bpp) {
  const uint8_t* left = raw - bpp;
  return FilterBy(raw, out, begin, end, [left, prior](size_t i) { return (left[i] + prior[i]) >> 1; });
}

QUOREL_TARGET_CLONES uint32_t FilterPaeth(const uint8_t* __restrict raw, const uint8_t* __restrict prior,
                                          uint8_t* __restrict out, size_t begin, size_t end, size_t bpp) {
  const uint8_t *left = raw - bpp, *upperLeft = prior - bpp;
  return FilterBy(raw, out, begin, end, [left, prior, upperLeft](size_t i) {
    const int16_t a = left[i], b = prior[i], c = upperLeft[i];
    const int16_t pa = int16_t(std::abs(b - c)), pb = int16_t(std::abs(a - c)), pc = int16_t(std::abs(a + b - 2 * c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  });
}

// Filters the rows of the sequence one after the other, from any row on.
class TRowFilter {
public:
  TRowFilter(const TPngPixels& pixels, const TLayout& layout)
      : pixels_(pixels),
        layout_(layout),
        bpp_(std::max<size_t>(1, size_t(pixels.bitsPerPixel) / 8)),
        current_(kPad + layout.MaxRawBytes()),
        prior_(kPad + layout.MaxRawBytes()),
        scratch_(pixels.filtered ? 4 * layout.MaxRawBytes() : 0) {}

  // Row Row (below Rows) is the next that Next filters.
  void Seek(int row) {
    run_ = layout_.RunOf(row);
    row_ = row - layout_.Runs()[run_].first;
    if (row_ > 0) Gather(row_ - 1, Prior());
    else std::fill(prior_.begin(), prior_.end(), 0);
  }
  // The filtered bytes of the next row.
  size_t NextBytes() const {
    const TRun& run = layout_.Runs()[run_];
    return row_ < run.rows ? run.RowBytes() : layout_.Runs()[run_ + 1].RowBytes();
  }
  // Filters the next row into Out (NextBytes long) and moves on.
  void Next(uint8_t* out) {
    if (row_ == layout_.Runs()[run_].rows) {  // the next pass starts with no row above
      ++run_;
      row_ = 0;
      std::fill(prior_.begin(), prior_.end(), 0);
    }
    const size_t n = layout_.Runs()[run_].rawBytes;
    uint8_t* raw = Current();
    Gather(row_, raw);
    if (pixels_.filtered) Filter(raw, Prior(), n, out);
    else {
      out[0] = ftNone;
      std::memcpy(out + 1, raw, n);
    }
    std::swap(current_, prior_);
    ++row_;
  }

private:
  uint8_t* Current() { return current_.data() + kPad; }
  uint8_t* Prior() { return prior_.data() + kPad; }

  // Row Index of the current run's pass, packed as the file stores it, into Dest.
  void Gather(int index, uint8_t* dest) const {
    const TRun& run = layout_.Runs()[run_];
    const uint8_t* src = pixels_.top + ptrdiff_t(run.pass.y0 + ptrdiff_t(index) * run.pass.dy) * pixels_.stride;
    const size_t x0 = size_t(run.pass.x0), dx = size_t(run.pass.dx), width = size_t(run.width);
    const int bits = pixels_.bitsPerPixel;
    if (bits == 24) {
      for (size_t k = 0; k < width; ++k) {
        const uint8_t* p = src + 3 * (x0 + k * dx);
        dest[3 * k] = p[2];
        dest[3 * k + 1] = p[1];
        dest[3 * k + 2] = p[0];
      }
    } else if (bits == 8) {
      if (dx == 1) std::memcpy(dest, src, width);
      else
        for (size_t k = 0; k < width; ++k) dest[k] = src[x0 + k * dx];
    } else if (dx == 1) {
      // Whole rows as they are, but for the bits past the last pixel: zero, so the file does not
      // depend on what the picture's row padding holds.
      std::memcpy(dest, src, run.rawBytes);
      const size_t used = (width * size_t(bits)) % 8;
      if (used) dest[run.rawBytes - 1] &= uint8_t(0xFF << (8 - used));
    } else {
      std::memset(dest, 0, run.rawBytes);
      const unsigned mask = (1u << bits) - 1;
      for (size_t k = 0; k < width; ++k) {
        const size_t from = (x0 + k * dx) * size_t(bits), to = k * size_t(bits);
        const unsigned value = (src[from / 8] >> (8 - bits - from % 8)) & mask;
        dest[to / 8] = uint8_t(dest[to / 8] | value << (8 - bits - to % 8));
      }
    }
  }

  // Out: the filter type, then Raw filtered by the filter whose bytes have the smallest magnitudes.
  void Filter(const uint8_t* raw, const uint8_t* prior, size_t n, uint8_t* out) {
    uint8_t* candidates[4];
    for (int f = 0; f < 4; ++f) candidates[f] = scratch_.data() + size_t(f) * layout_.MaxRawBytes();
    uint64_t sums[5] = {};
    for (size_t begin = 0; begin < n; begin += kSumSpan) {
      const size_t end = std::min(n, begin + kSumSpan);
      sums[ftNone] += SumOfRaw(raw, begin, end);
      sums[ftSub] += FilterSub(raw, candidates[0], begin, end, bpp_);
      sums[ftUp] += FilterUp(raw, prior, candidates[1], begin, end);
      sums[ftAverage] += FilterAverage(raw, prior, candidates[2], begin, end, bpp_);
      sums[ftPaeth] += FilterPaeth(raw, prior, candidates[3], begin, end, bpp_);
    }
    int best = ftNone;
    for (int f = ftSub; f <= ftPaeth; ++f)
      if (sums[f] < sums[best]) best = f;
    out[0] = uint8_t(best);
    std::memcpy(out + 1, best == ftNone ? raw : candidates[best - 1], n);
  }

  const TPngPixels& pixels_;
  const TLayout& layout_;
  const size_t bpp_;
  std::vector<uint8_t> current_, prior_, scratch_;
  size_t run_ = 0;
  int row_ = 0;
};

// A raw deflate stream (no zlib header or trailer) writing into a band.
class TDeflater {
public:
  TDeflater(int level, int strategy, uint64_t inputBytes) {
    const int rc = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, strategy);
    if (rc != Z_OK) throw EPNGError(z_.msg ? z_.msg : zError(rc));
    // Room for the worst case, left unwritten: pages never written cost nothing.
    capacity_ = deflateBound(&z_, uLong(inputBytes)) + 64;
    try {
      out_.data.reset(new uint8_t[capacity_]);
    } catch (...) {
      deflateEnd(&z_);
      throw;
    }
  }
  ~TDeflater() { deflateEnd(&z_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void SetDictionary(const uint8_t* bytes, size_t n) {
    if (deflateSetDictionary(&z_, bytes, uInt(n)) != Z_OK) throw EPNGError("deflateSetDictionary failed");
  }

  // Takes N bytes (fewer than 4 GiB) with zlib's Flush.
  void Deflate(const uint8_t* in, size_t n, int flush) {
    z_.next_in = const_cast<Bytef*>(in);
    z_.avail_in = uInt(n);
    do {
      if (capacity_ - out_.size < 64) Grow();
      const size_t room = std::min<size_t>(capacity_ - out_.size, UINT_MAX);
      z_.next_out = out_.data.get() + out_.size;
      z_.avail_out = uInt(room);
      const int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw EPNGError(z_.msg ? z_.msg : "deflate failed");
      out_.size += room - z_.avail_out;
    } while (z_.avail_out == 0 || z_.avail_in > 0);
  }

  TPngImageData::TBand Take() { return std::move(out_); }

private:
  void Grow() {
    const size_t capacity = capacity_ * 2;
    std::unique_ptr<uint8_t[]> data(new uint8_t[capacity]);
    std::memcpy(data.get(), out_.data.get(), out_.size);
    out_.data = std::move(data);
    capacity_ = capacity;
  }

  z_stream z_{};
  TPngImageData::TBand out_;
  size_t capacity_ = 0;
};

struct TBandJob {
  int first = 0, last = 0;  // its rows
  TPngImageData::TBand out;
  uLong adler = 0;
  uint64_t bytes = 0;
  std::exception_ptr error;
};

// Filters and deflates Job's rows; Final ends the stream.
void DeflateBand(const TPngPixels& pixels, const TLayout& layout, int level, int strategy, bool final,
                 TBandJob& job) {
  const uint64_t start = layout.Offset(job.first);
  job.bytes = layout.Offset(job.last) - start;
  TDeflater deflater(level, strategy, job.bytes);
  job.adler = adler32(0, nullptr, 0);
  if (layout.Rows() == 0) {
    deflater.Deflate(nullptr, 0, final ? Z_FINISH : Z_SYNC_FLUSH);
    job.out = deflater.Take();
    return;
  }

  TRowFilter filter(pixels, layout);
  if (job.first > 0) {
    // The rows whose filtered bytes end the band before: this band's matches may reach back into them.
    const int from = start > kWindowBytes ? layout.RowHolding(start - kWindowBytes) : 0;
    std::vector<uint8_t> before(start - layout.Offset(from));
    filter.Seek(from);
    for (size_t at = 0; at < before.size();) {
      const size_t n = filter.NextBytes();
      filter.Next(before.data() + at);
      at += n;
    }
    const size_t n = std::min(before.size(), kWindowBytes);
    deflater.SetDictionary(before.data() + before.size() - n, n);
  } else {
    filter.Seek(0);
  }

  std::vector<uint8_t> stage(kStageBytes + layout.MaxRawBytes() + 1);
  size_t staged = 0;
  for (int row = job.first; row < job.last; ++row) {
    const size_t n = filter.NextBytes();
    filter.Next(stage.data() + staged);
    staged += n;
    if (staged >= kStageBytes || row + 1 == job.last) {
      job.adler = adler32_z(job.adler, stage.data(), staged);
      deflater.Deflate(stage.data(), staged, row + 1 < job.last ? Z_NO_FLUSH : final ? Z_FINISH : Z_SYNC_FLUSH);
      staged = 0;
    }
  }
  job.out = deflater.Take();
}

// The FLEVEL field of a zlib header: which of zlib's four speeds made the stream.
int LevelField(int level) {
  if (level == Z_DEFAULT_COMPRESSION) level = 6;
  return level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
}

}  // namespace

std::vector<std::span<const uint8_t>> TPngImageData::Pieces() const {
  std::vector<std::span<const uint8_t>> pieces{std::span<const uint8_t>(header)};
  for (const TBand& band : bands) pieces.emplace_back(band.data.get(), band.size);
  pieces.emplace_back(trailer);
  return pieces;
}

size_t TPngImageData::Size() const {
  size_t size = sizeof header + sizeof trailer;
  for (const TBand& band : bands) size += band.size;
  return size;
}

TPngImageData DeflatePngImage(const TPngPixels& pixels, int level, int bands) {
  const TLayout layout(pixels);
  const int processors = AvailableProcessors();
  if (bands <= 0 && processors == 1) bands = 1;
  if (bands <= 0)
    bands = static_cast<int>(std::clamp<uint64_t>(layout.Bytes() / kMinBandBytes, 1, uint64_t(kBandsPerProcessor * processors)));
  bands = std::clamp(bands, 1, std::max(1, layout.Rows()));

  // Bands of about equal bytes, each at least one row.
  std::vector<TBandJob> jobs(static_cast<size_t>(bands));
  for (int b = 1; b < bands; ++b) {
    const uint64_t target = layout.Bytes() * uint64_t(b) / uint64_t(bands);
    const int row = target == 0 ? 0 : layout.RowHolding(target - 1) + 1;  // the first row starting at Target or after
    jobs[size_t(b)].first = std::clamp(row, jobs[size_t(b) - 1].first + 1, layout.Rows() - (bands - b));
    jobs[size_t(b) - 1].last = jobs[size_t(b)].first;
  }
  jobs.back().last = layout.Rows();

  const int strategy = pixels.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  ForRows(bands, std::min(bands, processors), [&](int begin, int end, int) {
    for (int b = begin; b < end; ++b) {
      TBandJob& job = jobs[size_t(b)];
      try {
        DeflateBand(pixels, layout, level, strategy, b + 1 == bands, job);
      } catch (...) {
        job.error = std::current_exception();
      }
    }
  });

  TPngImageData data;
  uLong adler = 0;
  for (TBandJob& job : jobs) {
    if (job.error) std::rethrow_exception(job.error);
    adler = data.bands.empty() ? job.adler : adler32_combine(adler, job.adler, z_off_t(job.bytes));
    data.bands.push_back(std::move(job.out));
  }
  // Deflate with a 32 KiB window, no preset dictionary, and a check that makes the header a multiple of 31.
  const unsigned cmf = 0x78, flags = unsigned(LevelField(level)) << 6;
  data.header[0] = uint8_t(cmf);
  data.header[1] = uint8_t(flags + 31 - (cmf * 256 + flags) % 31);
  for (int i = 0; i < 4; ++i) data.trailer[i] = uint8_t(adler >> (24 - 8 * i));
  return data;
}

}  // namespace quorel
