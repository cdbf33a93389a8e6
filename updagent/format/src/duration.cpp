#include "updagent/format/duration.h"

#include <string_view>

namespace updagent::format {
namespace {

// Prepends the `prec` low decimal digits of v as a fraction (trailing zeros
// dropped, nothing when all are zero) and returns v without them.
std::uint64_t PrependFraction(std::string& out, std::uint64_t v, int prec) {
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    char digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) digits.insert(digits.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void PrependInt(std::string& out, std::uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

std::string FormatDuration(std::int64_t nanoseconds) {
  constexpr std::uint64_t kSecond = 1000000000, kMilli = 1000000, kMicro = 1000;
  bool negative = nanoseconds < 0;
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(nanoseconds) : static_cast<std::uint64_t>(nanoseconds);
  std::string out = "s";
  if (u < kSecond) {
    if (u == 0) return "0s";
    int prec;
    if (u < kMicro) {
      prec = 0;
      out.insert(0, "n");
    } else if (u < kMilli) {
      prec = 3;
      out.insert(0, "\xC2\xB5");  // micro sign
    } else {
      prec = 6;
      out.insert(0, "m");
    }
    u = PrependFraction(out, u, prec);
    PrependInt(out, u);
  } else {
    u = PrependFraction(out, u, 9);
    PrependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      PrependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        PrependInt(out, u);
      }
    }
  }
  if (negative) out.insert(0, "-");
  return out;
}

}  // namespace updagent::format
