/*
 * Implements the helpers declared in imaging/osmisc.h. A mutex-guarded counter drives the busy
 * cursor, and temporary files are created by counting up names until one can be created
 * exclusively. Date and time text comes from one scanner that reads the pattern as quoted
 * literals, am/pm markers and runs of one letter. The red/blue swap checks CPU features on its
 * first call, takes the widest vector path available and finishes the leftover groups one at a
 * time.
 */
#include "imaging/osmisc.h"

#include <fcntl.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "imaging/dibgraphic.h"

namespace quorel {
namespace {

// Read and written only under g_busyMutex, so two threads cannot both see the same transition and
// show or hide the cursor twice.
std::mutex g_busyMutex;
int g_busyCount = 0;

constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// 0 = Sunday.
int DayOfWeek(int y, int m, int d) {
  // Month offsets indexed by m - 1; for January and February the year is taken as the previous
  // one, so that year's leap day counts before the month starts.
  static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  // The outer "+ 7) % 7" keeps the result in 0..6 when the sum is negative, as it is for negative
  // years.
  return ((y + y / 4 - y / 100 + y / 400 + t[(m + 11) % 12] + d) % 7 + 7) % 7;
}

// Word must be lower case, since only the pattern side is lowered; running past the end of S gives
// false instead of reading out of range.
bool StartsWithNoCase(const std::string& s, size_t pos, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (pos + i >= s.size() || std::tolower(static_cast<unsigned char>(s[pos + i])) != word[i]) return false;
  return true;
}

// An "am/pm" or "a/p" marker at or after Pos switches the hours to the 12-hour clock.
bool HasAmPmFrom(const std::string& pattern, size_t pos) {
  // Scans the whole rest of the pattern, so in "hh:nn am/pm" the hours become 12-hour even though
  // the marker comes later.
  for (; pos < pattern.size(); ++pos)
    if (StartsWithNoCase(pattern, pos, "am/pm") || StartsWithNoCase(pattern, pos, "a/p")) return true;
  return false;
}

std::string Num(int value, int width) {
  char buf[16];
  // Width is a minimum: Num(7, 2) gives "07", while Num(2024, 2) gives all four digits.
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

std::string FormatDateTime(const std::string& pattern, const TDateTime& t) {
  std::string out;
  // Set only by letter tokens, because literals and am/pm markers skip ahead with continue. In
  // "hh:mm" it is still 'h' when "mm" is reached, so those print minutes.
  char lastToken = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      // An unclosed quote copies the rest of the pattern; i then passes the end and the loop
      // stops.
      if (end == std::string::npos) end = pattern.size();
      out.append(pattern, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (lower == 'a') {
      const bool pm = t.hour >= 12;
      if (StartsWithNoCase(pattern, i, "am/pm")) {
        // The case of the half that applies decides: "AM/pm" prints "AM" before noon and "pm" from
        // noon on.
        const bool upper = std::isupper(static_cast<unsigned char>(pattern[i + (pm ? 3 : 0)]));
        out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
        i += 5;
        continue;
      }
      if (StartsWithNoCase(pattern, i, "a/p")) {
        const bool upper = std::isupper(static_cast<unsigned char>(pattern[i + (pm ? 2 : 0)]));
        out += pm ? (upper ? 'P' : 'p') : (upper ? 'A' : 'a');
        i += 3;
        continue;
      }
    }
    if (std::strchr("ymdhnsz", lower) == nullptr) {
      out += c;
      ++i;
      continue;
    }
    size_t count = 1;
    while (i + count < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[i + count])) == lower) ++count;
    const int n = static_cast<int>(count);
    switch (lower) {
      case 'y':
        // Any run longer than two gives the full year, so "yyy" prints as "yyyy" does.
        out += n <= 2 ? Num(t.year % 100, 2) : Num(t.year, 4);
        break;
      case 'm':
        // Only one or two m after an h are minutes; "mmm" after an h is still the short month
        // name.
        if (lastToken == 'h' && n <= 2) out += Num(t.minute, n);
        else if (n <= 2) out += Num(t.month, n);
        else if (t.month >= 1 && t.month <= 12) out += (n == 3 ? kShortMonths : kLongMonths)[t.month - 1];
        break;
      case 'd':
        if (n <= 2) out += Num(t.day, n);
        else out += (n == 3 ? kShortDays : kLongDays)[DayOfWeek(t.year, t.month, t.day)];
        break;
      case 'h': {
        int hour = t.hour;
        if (HasAmPmFrom(pattern, i + count)) {
          // 0 and 12 both print as 12, and 13 prints as 1.
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += Num(hour, n >= 2 ? 2 : 1);
        break;
      }
      case 'n': out += Num(t.minute, n >= 2 ? 2 : 1); break;
      case 's': out += Num(t.second, n >= 2 ? 2 : 1); break;
      // A run of one or two z prints the plain number; three or more pad to three digits, so 5 ms
      // gives "005".
      case 'z': out += Num(t.millisecond, n >= 3 ? 3 : 1); break;
    }
    lastToken = lower;
    i += count;
  }
  return out;
}

}  // namespace

void BeginBusy() {
  std::lock_guard lock(g_busyMutex);
  // The post-increment means only the step from 0 to 1 shows the cursor.
  if (g_busyCount++ == 0) ShowBusyCursor(true);
}

void EndBusy() {
  std::lock_guard lock(g_busyMutex);
  // An unmatched call leaves the count at 0 instead of letting it go negative.
  if (g_busyCount == 0) return;
  if (--g_busyCount == 0) ShowBusyCursor(false);
}

std::string CreateTempFile(const std::string& prefix, const std::string& ext) {
  std::string folder;
  try {
    folder = TempPath();
  } catch (const Exception&) {
    throw Exception("OsMisc.CreateTempFile.GetTempPath failed");
  }
  // Ext "tmp" becomes ".tmp"; an empty Ext and ".tmp" are used as given.
  const std::string suffix = !ext.empty() && ext[0] != '.' ? "." + ext : ext;
  for (long counter = 0; counter < LONG_MAX; ++counter) {
    std::string name = folder + prefix + std::to_string(counter) + suffix;
    // With O_CREAT | O_EXCL the open fails with EEXIST whenever the name already exists, so no two
    // callers get the same name; O_NOFOLLOW refuses a symbolic link at that name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Any error other than a taken name ends the search at once rather than trying further
    // counters.
    if (errno != EEXIST)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", name.c_str(), std::strerror(errno)));
  }
  throw EFCreateError(Format("Cannot create file \"%s\". %s", (folder + prefix).c_str(), std::strerror(EEXIST)));
}

TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, hence the adjustments below.
  localtime_r(&secs, &tm);
  TDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // Taken from the same time point as the seconds, so the two agree.
  t.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::string FormatDateWith(const std::string& pattern, const TDateTime& date) { return FormatDateTime(pattern, date); }
std::string FormatTimeWith(const std::string& pattern, const TDateTime& time) { return FormatDateTime(pattern, time); }

namespace {
// Saturates instead of converting an out-of-range double, which C++ leaves undefined:
// CeilInt(1e20) gives INT_MAX, FloorInt(-2.1) gives -3 and NaN gives 0.
int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}
}  // namespace

int CeilInt(double value) { return ClampToInt(std::ceil(value)); }
int FloorInt(double value) { return ClampToInt(std::floor(value)); }

double RoundToDigits(double value, int digits) {
  // Infinities and NaN are returned as they are.
  if (!std::isfinite(value)) return value;
  const int places = EnsureRange(digits, 0, 300);
  // The first snprintf only measures the text; the +1 makes room for its terminator. For example,
  // RoundToDigits(1.23456, 2) writes "1.23" and reads back 1.23.
  std::string text(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", places, value)) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", places, value);
  return std::strtod(text.c_str(), nullptr);
}

void RaiseLzwNotSupported() { throw EOstrivoError("LZW compression not supported"); }

namespace {

// The groups from I on, one at a time (read whole before written, so Dest may be Source).
void CopySwapRedBluePlain(const uint8_t* source, uint8_t* dest, size_t i, size_t pixels) {
  for (; i < pixels; ++i) {
    const uint8_t first = source[3 * i], second = source[3 * i + 1], third = source[3 * i + 2];
    dest[3 * i] = third;
    dest[3 * i + 1] = second;
    dest[3 * i + 2] = first;
  }
}

#if defined(__x86_64__)
// Five groups per 16-byte load, byte shuffle and store. The 16th byte is stored as it was read, and
// rewritten by the next step, so in place every step still reads the bytes as they were; every load
// and store stays inside the buffer, the rest goes one group at a time.
__attribute__((target("ssse3"))) void CopySwapRedBlueSsse3(const uint8_t* source, uint8_t* dest, size_t pixels) {
  // Each output byte takes the source byte at that index: groups 0..4 are reversed and byte 15 is
  // kept.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  // Makes the 16-byte load end inside 3 x pixels bytes. With 11 groups the steps run at i = 0 and
  // i = 5, and group 10 goes one at a time.
  for (; i + 6 <= pixels; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 3 * i), _mm_shuffle_epi8(v, order));
  }
  CopySwapRedBluePlain(source, dest, i, pixels);
}

// The same with 64-byte steps of 21 groups and a byte permutation across the whole register: four times
// the bytes in flight per step, which keeps reads from memory that has left the caches streaming.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void CopySwapRedBlueVbmi(const uint8_t* source, uint8_t* dest,
                                                                               size_t pixels) {
  // Twenty-one reversed groups fill 63 bytes; index 63 keeps the last byte in place, as in the
  // SSSE3 order.
  alignas(64) static constexpr uint8_t kOrder[64] = {
      2,  1,  0,  5,  4,  3,  8,  7,  6,  11, 10, 9,  14, 13, 12, 17, 16, 15, 20, 19, 18, 23,
      22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30, 35, 34, 33, 38, 37, 36, 41, 40, 39, 44, 43,
      42, 47, 46, 45, 50, 49, 48, 53, 52, 51, 56, 55, 54, 59, 58, 57, 62, 61, 60, 63};
  const __m512i order = _mm512_load_si512(kOrder);
  size_t i = 0;
  // The same bound for 64 bytes: 3i + 64 must not pass 3 x pixels, which needs i + 22 <= pixels.
  for (; i + 22 <= pixels; i += 21) {
    const __m512i v = _mm512_loadu_si512(source + 3 * i);
    // (The zero-masking form with every lane kept: GCC 12 warns on the plain one's undefined operand.)
    _mm512_storeu_si512(dest + 3 * i, _mm512_maskz_permutexvar_epi8(~__mmask64(0), order, v));
  }
  // The rest goes to the SSSE3 loop with offset pointers, so its count restarts at 0.
  CopySwapRedBlueSsse3(source + 3 * i, dest + 3 * i, pixels - i);
}
#endif

}  // namespace

void CopySwapRedBlue(const uint8_t* source, uint8_t* dest, size_t pixels) {
#if defined(__x86_64__)
  // Static locals run the CPU checks once, on the first call.
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (vbmi) return CopySwapRedBlueVbmi(source, dest, pixels);
  if (ssse3) return CopySwapRedBlueSsse3(source, dest, pixels);
#endif
  CopySwapRedBluePlain(source, dest, 0, pixels);
}

void SwapRedBlue(void* buffer, size_t byteCount) {
  auto* p = static_cast<uint8_t*>(buffer);
  // Whole groups only: 10 bytes give 3 groups and byte 9 is left untouched.
  CopySwapRedBlue(p, p, byteCount / 3);
}

}  // namespace quorel
