// Finds where a request head ends in the bytes received so far, and refuses an
// oversized one before more of it is read. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace updagent::arvoserver {

struct HeadLimits {
  std::size_t requestLine = 8192;  // bytes of the request line
  std::size_t headBytes = 65536;   // bytes of request line, header lines and the blank line
  std::size_t fields = 100;        // header lines
};

enum class HeadState { kIncomplete, kComplete, kTooLarge };

struct HeadScan {
  HeadState state = HeadState::kIncomplete;
  std::size_t length = 0;  // bytes of the head with its blank line, when complete
};

HeadScan ScanHead(std::string_view received, const HeadLimits& limits);

}  // namespace updagent::arvoserver
