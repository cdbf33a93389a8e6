#include "finger7/Base64.h"

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

#include <limits>
#include <new>

namespace finger7 {

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > std::size_t(std::numeric_limits<int>::max() / 2)) throw std::bad_alloc();
  // Four characters per three bytes, one LF per 54 bytes, padding and the final LF.
  std::string text(bytes.size() / 3 * 4 + bytes.size() / 54 + 8, '\0');
  base64_encodestate state;
  base64_init_encodestate(&state);
  int n = base64_encode_block(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), text.data(), &state);
  n += base64_encode_blockend(text.data() + n, &state);
  text.resize(std::size_t(n));
  // The library ends a full last line with its own LF and then adds another.
  if (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  if (text.size() > std::size_t(std::numeric_limits<int>::max())) throw std::bad_alloc();
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  base64_decodestate state;
  base64_init_decodestate(&state);
  const int n = base64_decode_block(text.data(), int(text.size()), reinterpret_cast<char*>(bytes.data()), &state);
  bytes.resize(std::size_t(n));
  return bytes;
}

}  // namespace finger7
