#include "key_file.h"

#include <openssl/crypto.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace launcher::cipher::generator {

namespace {

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

Key256 readKeyFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read key file " + path.string());
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Key256 key{};
  std::size_t digits = 0;
  bool valid = true;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int value = hexValue(c);
    if (value < 0 || digits >= 2 * key.size()) {
      valid = false;
      break;
    }
    key[digits / 2] = static_cast<std::uint8_t>(key[digits / 2] << 4 | value);
    ++digits;
  }
  OPENSSL_cleanse(text.data(), text.size());
  if (!valid || digits != 2 * key.size()) {
    OPENSSL_cleanse(key.data(), key.size());
    throw std::runtime_error("key file " + path.string() +
                             " must hold 64 hexadecimal digits (a 256-bit key)");
  }
  return key;
}

}  // namespace launcher::cipher::generator
