// Ordering of points in time over their whole range (year 1 included), which the
// clock's nanosecond time points cannot hold.
#pragma once

#include <chrono>

#include "updagent/format/time.h"

namespace updagent::tq_enrollment_sync::ps {

inline bool IsBefore(const format::Time& a, const format::Time& b) {
  if (a.UnixSeconds() != b.UnixSeconds()) return a.UnixSeconds() < b.UnixSeconds();
  return a.Nanos() < b.Nanos();
}

inline format::Time SecondsBefore(const format::Time& when, std::int64_t seconds) {
  return format::Time::FromUnix(when.UnixSeconds() - seconds, when.Nanos(), when.OffsetSeconds());
}

}  // namespace updagent::tq_enrollment_sync::ps
