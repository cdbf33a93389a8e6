// A deterministic stand-in for the encrypter, so that encoded records can be
// compared byte for byte: sealing prefixes the kind's digit and "|".
#pragma once

#include <string>

#include "updagent/encrypter/interfaces.h"

namespace updagent::model::testing {

class FakeSealer final : public encrypter::IEncrypter {
 public:
  Result<std::string> Encrypt(std::string_view plaintext, encrypter::EncKeyType kind) const override {
    return prefix(kind) + std::string(plaintext);
  }
  Result<std::string> Decrypt(std::string_view sealed, encrypter::EncKeyType kind) const override {
    if (sealed.size() < 2) return Error("invalid encoded cipher");
    if (sealed.substr(0, 2) != prefix(kind)) return Error("cipher: message authentication failed");
    return std::string(sealed.substr(2));
  }

 private:
  static std::string prefix(encrypter::EncKeyType kind) { return std::to_string(kind) + "|"; }
};

}  // namespace updagent::model::testing
