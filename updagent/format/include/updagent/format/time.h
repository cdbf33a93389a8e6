// A point in time with a fixed zone offset, as the update service stores and
// prints it: RFC 3339 texts with up to nine fraction digits, "Z" for a zero
// offset. The default value is the zero time 0001-01-01T00:00:00Z.
// A plain value type: safe to copy and share between threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::format {

class Time {
 public:
  Time() = default;  // the zero time
  // `offsetSeconds` is the zone's offset east of UTC; it changes only how the time is written.
  static Time FromUnix(std::int64_t seconds, std::int32_t nanos, std::int32_t offsetSeconds = 0);
  static Time FromTimePoint(std::chrono::system_clock::time_point tp, std::int32_t offsetSeconds = 0);
  // The current time with the local zone's offset.
  static Time Now();
  // The local zone's offset east of UTC at the given instant.
  static std::int32_t LocalOffsetAt(std::int64_t unixSeconds);

  std::int64_t UnixSeconds() const { return seconds_; }
  std::int32_t Nanos() const { return nanos_; }
  std::int32_t OffsetSeconds() const { return offset_; }
  bool IsZero() const;
  std::chrono::system_clock::time_point ToTimePoint() const;
  Time Add(std::chrono::nanoseconds d) const;
  Time InOffset(std::int32_t offsetSeconds) const;
  // Same instant (the offset does not matter).
  bool Equal(const Time& other) const { return seconds_ == other.seconds_ && nanos_ == other.nanos_; }
  friend bool operator==(const Time&, const Time&) = default;

  // 2006-01-02T15:04:05.999999999Z07:00: trailing fraction zeros dropped, "Z" for offset 0.
  std::string FormatRFC3339Nano() const;
  // 2006-01-02 15:04:05.999999999 -0700 (the default text form).
  std::string String() const;
  // Accepts "T", seconds with any number of fraction digits, and "Z" or "+hh:mm"/"-hh:mm".
  static Result<Time> ParseRFC3339(std::string_view text);

 private:
  // Civil fields of the time in its own offset.
  struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
  };
  Civil ToCivil() const;

  std::int64_t seconds_ = -62135596800;  // 0001-01-01T00:00:00Z
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace updagent::format
