// Time spans in their default text form: hours, minutes and seconds such as
// "1h12m5s", "2m0.5s", "0s", and "1.5ms", "300µs", "12ns" below a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace updagent::format {

std::string FormatDuration(std::int64_t nanoseconds);

template <class Rep, class Period>
std::string FormatDuration(std::chrono::duration<Rep, Period> d) {
  return FormatDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

}  // namespace updagent::format
