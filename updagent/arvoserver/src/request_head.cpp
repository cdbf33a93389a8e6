#include "request_head.h"

namespace updagent::arvoserver {

HeadScan ScanHead(std::string_view received, const HeadLimits& limits) {
  std::size_t start = 0;
  for (std::size_t line = 0;; ++line) {
    const std::size_t end = received.find('\n', start);
    const std::size_t length = (end == std::string_view::npos ? received.size() : end) - start;
    if (line == 0 && length > limits.requestLine + 1) return {HeadState::kTooLarge};
    if (end == std::string_view::npos) {
      return {received.size() > limits.headBytes ? HeadState::kTooLarge : HeadState::kIncomplete};
    }
    if (end + 1 > limits.headBytes) return {HeadState::kTooLarge};
    const bool blank = length == 0 || (length == 1 && received[start] == '\r');
    if (blank && line > 0) return {HeadState::kComplete, end + 1};
    if (line > limits.fields) return {HeadState::kTooLarge};  // header line number `line`
    start = end + 1;
  }
}

}  // namespace updagent::arvoserver
