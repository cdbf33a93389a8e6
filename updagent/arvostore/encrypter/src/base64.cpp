#include "updagent/encrypter/base64.h"

#include <openssl/evp.h>

namespace updagent::encrypter {
namespace {

bool isAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

Error illegalAt(std::size_t offset) {
  return Error("illegal base64 data at input byte " + std::to_string(offset));
}

// Index of the first byte that breaks the standard form, or npos when the text is sound.
std::size_t firstIllegalByte(std::string_view text) {
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  const std::size_t dataEnd = text.size() - fill;
  for (std::size_t i = 0; i < dataEnd; ++i) {
    if (!isAlphabet(text[i])) return i;
  }
  if (text.size() % 4 != 0) return text.size() - text.size() % 4;
  return std::string_view::npos;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

Result<std::string> Base64Decode(std::string_view text) {
  if (const auto bad = firstIllegalByte(text); bad != std::string_view::npos) return illegalAt(bad);
  if (text.empty()) return std::string();
  std::string bytes(3 * (text.size() / 4), '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (decoded < 0) return illegalAt(0);
  std::size_t fill = 0;
  if (text.back() == '=') fill = text[text.size() - 2] == '=' ? 2 : 1;
  bytes.resize(static_cast<std::size_t>(decoded) - fill);
  return bytes;
}

}  // namespace updagent::encrypter
