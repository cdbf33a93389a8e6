#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "updagent/deployer/updater.h"

namespace updagent::deployer {

Result<std::string> calculateHash(Reader& reader) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return Error("md5: cannot start digest");
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    Result<std::size_t> n = reader.Read(buffer.data(), buffer.size());
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace updagent::deployer
