// Run-time library stand-in: typed errors, the process-wide random generator,
// string lists, memory streams, conversions and range-checked types.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// ---- Typed run-time errors -------------------------------------------------
// Every program's main catches ERuntimeError (see RunGuarded), reports it and exits non-zero.
class ERuntimeError : public std::runtime_error {
 public:
  explicit ERuntimeError(const std::string& what) : std::runtime_error(what) {}
};
class ERangeError : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EIntOverflow : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EConvertError : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EListError : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EFOpenError : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EFCreateError : public ERuntimeError { using ERuntimeError::ERuntimeError; };
class EInvalidArgument : public ERuntimeError { using ERuntimeError::ERuntimeError; };

// Runs a program's body; a typed error (or any other exception) is reported on
// standard error, and through the fatal reporter when one is installed, and
// turns into exit code 1.
int RunGuarded(int (*body)(int, char**), int argc, char** argv);
using FatalReporter = void (*)(const std::string& title, const std::string& text);
void SetFatalReporter(FatalReporter reporter);

// ---- Process-wide pseudo-random generator ----------------------------------
// state := state * 134775813 + 1 (mod 2^32); a draw of range N returns the top
// 32 bits of state * N. The scrambled data files depend on this exact sequence.
extern uint32_t RandSeed;
uint32_t Random(uint32_t range);  // 0 .. range-1 (0 for range 0)
double RandomFloat();             // [0, 1)
void Randomize();                 // seeds from the time of day

// ---- Checked integer arithmetic ----------------------------------------------
int32_t CheckedAdd(int32_t a, int32_t b);
int32_t CheckedSub(int32_t a, int32_t b);
int32_t CheckedMul(int32_t a, int32_t b);

// ---- Strings -----------------------------------------------------------------
using TStringList = std::vector<std::string>;

// StrToInt: decimal (optional sign, '$' hex as the run-time allows), no spaces; raises EConvertError.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, int32_t& value);
// StrToFloat: '.' as the decimal separator; raises EConvertError.
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);
std::string IntToStr(int64_t value);
std::string UpperCaseAscii(std::string_view text);

// Splits text into lines: CR LF, a lone CR or a lone LF ends a line; the text
// ends at the first NUL; a last line without a line end counts.
TStringList SplitLines(std::string_view text);
// Joins lines, each followed by CR LF.
std::string JoinLines(const TStringList& lines);

// ---- Memory stream ---------------------------------------------------------
struct TMemoryStream {
  std::vector<uint8_t> Data;
  size_t Position = 0;
  size_t Size() const { return Data.size(); }
  uint8_t* Memory() { return Data.data(); }
  const uint8_t* Memory() const { return Data.data(); }
};

// ---- Range-checked values and arrays ----------------------------------------
[[noreturn]] void RaiseRangeError(const char* what, long long value, long long lo, long long hi);

// An integer restricted to Lo..Hi; writing a value outside raises ERangeError.
template <class T, long long Lo, long long Hi>
class Ranged {
 public:
  constexpr Ranged() : value_(Lo <= 0 && 0 <= Hi ? T(0) : T(Lo)) {}
  Ranged(long long v) : value_(Check(v)) {}  // NOLINT: implicit like a Pascal subrange
  Ranged& operator=(long long v) { value_ = Check(v); return *this; }
  operator T() const { return value_; }  // NOLINT
  T get() const { return value_; }
  Ranged& operator+=(long long d) { return *this = static_cast<long long>(value_) + d; }
  Ranged& operator-=(long long d) { return *this = static_cast<long long>(value_) - d; }
  Ranged& operator++() { return *this += 1; }
  Ranged& operator--() { return *this -= 1; }
  static constexpr long long Low = Lo;
  static constexpr long long High = Hi;

 private:
  static T Check(long long v) {
    if (v < Lo || v > Hi) RaiseRangeError("value", v, Lo, Hi);
    return static_cast<T>(v);
  }
  T value_;
};

// An array indexed Lo..Hi (inclusive); an index outside raises ERangeError.
template <class T, long long Lo, long long Hi>
class RArray {
 public:
  static constexpr long long Low = Lo;
  static constexpr long long High = Hi;
  static constexpr size_t Count = static_cast<size_t>(Hi - Lo + 1);
  T& operator[](long long i) { return items_[Index(i)]; }
  const T& operator[](long long i) const { return items_[Index(i)]; }
  T* begin() { return items_; }
  T* end() { return items_ + Count; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + Count; }
  void Fill(const T& v) { for (auto& x : items_) x = v; }

 private:
  static size_t Index(long long i) {
    if (i < Lo || i > Hi) RaiseRangeError("index", i, Lo, Hi);
    return static_cast<size_t>(i - Lo);
  }
  T items_[Count]{};
};

// The run-time library's integer types with their ranges checked on every store.
using TByte = Ranged<uint8_t, 0, 255>;
using TShortInt = Ranged<int8_t, -128, 127>;
using TWord = Ranged<uint16_t, 0, 65535>;
using TSmallInt = Ranged<int16_t, -32768, 32767>;
using TInteger = Ranged<int32_t, -2147483648LL, 2147483647LL>;
using TCardinal = Ranged<uint32_t, 0, 4294967295LL>;
using TFlag = Ranged<uint8_t, 0, 1>;  // a byte holding 0 or 1
