#include "updagent/format/time.h"

#include <cstdio>
#include <ctime>

namespace updagent::format {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string Fraction9(std::int32_t nanos) {
  if (nanos == 0) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, ".%09d", nanos);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  return s;
}

std::string YearText(std::int64_t year) {
  char buf[32];
  std::snprintf(buf, sizeof buf, year < 0 ? "-%04lld" : "%04lld", static_cast<long long>(year < 0 ? -year : year));
  return buf;
}

Error ParseError(std::string_view text, std::string_view what) {
  return Error("parsing time \"" + std::string(text) + "\" as \"2006-01-02T15:04:05Z07:00\": " + std::string(what));
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, std::size_t& pos, int n, int& value) {
  if (pos + n > s.size()) return false;
  value = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

Time Time::FromUnix(std::int64_t seconds, std::int32_t nanos, std::int32_t offsetSeconds) {
  Time t;
  t.seconds_ = seconds + FloorDiv(nanos, 1000000000);
  t.nanos_ = static_cast<std::int32_t>(nanos - FloorDiv(nanos, 1000000000) * 1000000000);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::FromTimePoint(std::chrono::system_clock::time_point tp, std::int32_t offsetSeconds) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  return FromUnix(FloorDiv(ns, 1000000000), static_cast<std::int32_t>(ns - FloorDiv(ns, 1000000000) * 1000000000),
                  offsetSeconds);
}

std::int32_t Time::LocalOffsetAt(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

Time Time::Now() {
  Time t = FromTimePoint(std::chrono::system_clock::now());
  t.offset_ = LocalOffsetAt(t.seconds_);
  return t;
}

bool Time::IsZero() const { return seconds_ == Time().seconds_ && nanos_ == 0; }

std::chrono::system_clock::time_point Time::ToTimePoint() const {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds_) +
                                                                      std::chrono::nanoseconds(nanos_)));
}

Time Time::Add(std::chrono::nanoseconds d) const {
  auto nanos = static_cast<std::int32_t>(nanos_ + d.count() % 1000000000);  // within (-1e9, 2e9)
  return FromUnix(seconds_ + d.count() / 1000000000, nanos, offset_);
}

Time Time::InOffset(std::int32_t offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time::Civil Time::ToCivil() const {
  std::int64_t local = seconds_ + offset_;
  std::int64_t days = FloorDiv(local, kSecondsPerDay);
  std::int64_t secOfDay = local - days * kSecondsPerDay;
  std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(secOfDay / 3600), static_cast<unsigned>(secOfDay / 60 % 60),
          static_cast<unsigned>(secOfDay % 60)};
}

std::string Time::FormatRFC3339Nano() const {
  Civil c = ToCivil();
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%02u-%02uT%02u:%02u:%02u", c.month, c.day, c.hour, c.minute, c.second);
  std::string out = YearText(c.year) + buf + Fraction9(nanos_);
  if (offset_ == 0) return out + "Z";
  int off = offset_ < 0 ? -offset_ : offset_;
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_ < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  return out + buf;
}

std::string Time::String() const {
  Civil c = ToCivil();
  char buf[64];
  std::snprintf(buf, sizeof buf, "-%02u-%02u %02u:%02u:%02u", c.month, c.day, c.hour, c.minute, c.second);
  int off = offset_ < 0 ? -offset_ : offset_;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", offset_ < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  return YearText(c.year) + buf + Fraction9(nanos_) + " " + zone + (offset_ == 0 ? " UTC" : std::string(" ") + zone);
}

Result<Time> Time::ParseRFC3339(std::string_view text) {
  std::size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
      !Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute) ||
      !Expect(text, pos, ':') || !Digits(text, pos, 2, second)) {
    return ParseError(text, "cannot parse \"" + std::string(text.substr(std::min(pos, text.size()))) + "\"");
  }
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (n < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++n, ++pos;
    }
    if (n == 0) return ParseError(text, "missing fraction digits");
    for (int i = n; i < 9; ++i) nanos *= 10;
  }
  int offset = 0;
  if (Expect(text, pos, 'Z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos++] == '-' ? -1 : 1;
    int oh, om;
    if (!Digits(text, pos, 2, oh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, om) || oh > 23 || om > 59) {
      return ParseError(text, "bad zone offset");
    }
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return ParseError(text, "missing zone offset");
  }
  if (pos != text.size()) return ParseError(text, "extra text: \"" + std::string(text.substr(pos)) + "\"");
  std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                  std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return ParseError(text, "value out of range");
  std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  std::int64_t seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset;
  return FromUnix(seconds, nanos, offset);
}

}  // namespace updagent::format
