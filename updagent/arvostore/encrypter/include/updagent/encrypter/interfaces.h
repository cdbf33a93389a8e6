// The two narrow views through which the station store and its records use the
// encrypter: the store's signer and the records' sealer. Implementations must be
// safe for concurrent use.
#pragma once

#include <string>
#include <string_view>

#include "updagent/encrypter/key_type.h"
#include "updagent/error.h"

namespace updagent::encrypter {

// Signs and verifies store files.
class IStoreSigner {
 public:
  virtual ~IStoreSigner() = default;
  // The signature line: Base64 HMAC-SHA256 of `content` under the kind's key, then CR LF.
  virtual std::string Sign(std::string_view content, EncKeyType kind) const = 0;
  // Whether `signature` (the line without CR LF) signs `content`, with or without the
  // content's trailing CR/LF characters. A signature that is no Base64 is false plus an error.
  virtual Result<bool> Verify(std::string_view content, std::string_view signature,
                              EncKeyType kind) const = 0;
};

// Seals and opens the secret fields of store records.
class IEncrypter {
 public:
  virtual ~IEncrypter() = default;
  virtual Result<std::string> Encrypt(std::string_view plaintext, EncKeyType kind) const = 0;
  virtual Result<std::string> Decrypt(std::string_view sealed, EncKeyType kind) const = 0;
};

}  // namespace updagent::encrypter
