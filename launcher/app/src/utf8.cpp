#include "utf8.h"

namespace launcher {

namespace {

// Length of the valid sequence at `at`, 0 when invalid there (`truncated` when the
// text ends inside an otherwise valid start), and the number of bytes to report.
struct SequenceCheck {
  std::size_t length = 0;
  std::size_t badLength = 0;
  bool truncated = false;
};

SequenceCheck checkSequence(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {1};
  std::size_t need;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) need = 1;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (at + k >= text.size()) return {0, 0, true};
    unsigned char next = byte(at + k);
    unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (next < lo || next > hi) return {0, k};
  }
  return {need + 1};
}

}  // namespace

std::optional<std::string> utf8Error(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    SequenceCheck check = checkSequence(text, at);
    if (check.length == 0) {
      std::string length = check.truncated ? "None" : "Some(" + std::to_string(check.badLength) + ")";
      return "Utf8Error { valid_up_to: " + std::to_string(at) + ", error_len: " + length + " }";
    }
    at += check.length;
  }
  return std::nullopt;
}

}  // namespace launcher
