/*
 * Converts between text and numbers, does overflow-checked arithmetic, draws pseudo-random
 * numbers, splits and joins lines, and guards a program's main body. The integer conversions share
 * one 64-bit parser; the Try forms report failure by their result, the others throw a typed error
 * that RunGuarded turns into a message and an exit code. RandSeed and the installed reporter are
 * process-wide, and each draw advances the seed, so the order of draws decides the values.
 */
#include "platform/rtl.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

uint32_t RandSeed = 0;

namespace {
FatalReporter g_fatal_reporter = nullptr;

// Reads a sign, an optional hex prefix, then the digits as an unsigned magnitude: "-$10" gives
// -16. Being unsigned, the magnitude cannot take a second sign. out is written only on success.
bool ParseInt64(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (!negative && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  // The negative side reaches one further: a magnitude of 2^63 is valid only with a minus.
  if (negative && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
  // Negating while still unsigned avoids signed overflow for that lowest value.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
}  // namespace

int RunGuarded(int (*body)(int, char**), int argc, char** argv) {
  auto report = [](const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    // Standard error has been written by now, so the text is out even if the reporter shows
    // nothing.
    if (g_fatal_reporter) g_fatal_reporter("Error", text);
  };
  try {
    return body(argc, argv);
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
  return 1;
}

void SetFatalReporter(FatalReporter reporter) { g_fatal_reporter = reporter; }

uint32_t Random(uint32_t range) {
  RandSeed = RandSeed * 134775813u + 1u;
  // Treats the state as a fraction of 2^32: state 0x80000000 with range 6 gives 3. The product
  // needs 64 bits.
  return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * range) >> 32);
}

double RandomFloat() {
  RandSeed = RandSeed * 134775813u + 1u;
  return static_cast<double>(RandSeed) / 4294967296.0;
}

void Randomize() {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  // The remainder is the millisecond within the UTC day, at most 86399999, so it fits the 32-bit
  // seed.
  RandSeed = static_cast<uint32_t>(duration_cast<milliseconds>(now).count() % 86400000);
}

int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}
int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}
int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("Integer overflow");
  return r;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t v;
  // Parsing at 64 bits first lets "2147483648" be refused instead of wrapping.
  if (!ParseInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError(Quoted(text) + " is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!ParseInt64(text, v)) throw EConvertError(Quoted(text) + " is not a valid integer value");
  return v;
}

bool TryStrToFloat(std::string_view text, double& value) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  std::string_view t = text;
  // from_chars accepts a leading minus but no plus.
  if (t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size();
}

double StrToFloat(std::string_view text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError(Quoted(text) + " is not a valid floating point value");
  return v;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

TStringList SplitLines(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  TStringList lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is skipped as one line end, so "a\r\nb" gives two lines, while "a\n\rb" gives three
      // with an empty one between.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text that ends in a line end adds no empty last line.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLines(const TStringList& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void RaiseRangeError(const char* what, long long value, long long lo, long long hi) {
  throw ERangeError("Range check error: " + std::string(what) + " " + std::to_string(value) +
                    " outside " + std::to_string(lo) + ".." + std::to_string(hi));
}
