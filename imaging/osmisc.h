#pragma once
// Small routines shared by the image library: the nesting busy cursor, temporary files, date and time
// text in a given pattern, rounding and range helpers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorel {

// The busy cursor nests: the hourglass shows when the count rises from 0 and the normal cursor returns
// when it falls back to 0. An EndBusy without a BeginBusy is ignored.
void BeginBusy();
void EndBusy();

// Shows the busy cursor for the lifetime of the object.
class TBusyScope {
public:
  TBusyScope() { BeginBusy(); }
  ~TBusyScope() { EndBusy(); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
};

// Creates a new, empty file (mode 0600) in the user's temporary folder (TempPath) named Prefix, a
// decimal counter (from 0) and Ext (a leading "." is added when missing), taking the first counter
// value whose name is free. The file is created exclusively, so the name is ours alone. Raises
// Exception "OsMisc.CreateTempFile.GetTempPath failed" when the folder cannot be had, EFCreateError
// when no file can be created in it.
std::string CreateTempFile(const std::string& prefix, const std::string& ext);

// A calendar date and time of day.
struct TDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The current local date and time.
TDateTime Now();

// The date or time as text in a pattern of the framework's date-time format language:
//   yy yyyy (year), m mm mmm mmmm (month; after h or hh: minutes), d dd ddd dddd (day, day name),
//   h hh, n nn, s ss, z zzz, am/pm and a/p (12-hour clock), "..." or '...' (literal text).
// Any other character stands for itself.
std::string FormatDateWith(const std::string& pattern, const TDateTime& date);
std::string FormatTimeWith(const std::string& pattern, const TDateTime& time);

// A floating value rounded up or down to an integer (clamped to the int range).
int CeilInt(double value);
int FloorInt(double value);
// Value rounded to Digits decimals, by writing it with that many decimals and reading it back.
double RoundToDigits(double value, int digits);

template <class T>
constexpr T EnsureRange(T value, T min, T max) {
  return value < min ? min : value > max ? max : value;
}
constexpr int MinInt(int a, int b) { return a <= b ? a : b; }
constexpr double MinFloat(double a, double b) { return a <= b ? a : b; }
// True when every bit of Flags is set in Value.
constexpr bool HasAllFlags(uint32_t value, uint32_t flags) { return (value & flags) == flags; }

// Raises EOstrivoError "LZW compression not supported".
[[noreturn]] void RaiseLzwNotSupported();

// Exchanges bytes 0 and 2 of each three-byte group (ByteCount div 3 groups): RGB to BGR and back.
void SwapRedBlue(void* buffer, size_t byteCount);
// Copies Pixels three-byte groups from Source to Dest with bytes 0 and 2 of each exchanged. Dest may be
// Source itself, but no other overlap.
void CopySwapRedBlue(const uint8_t* source, uint8_t* dest, size_t pixels);

}  // namespace quorel
