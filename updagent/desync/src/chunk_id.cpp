#include "updagent/desync/chunk_id.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "sha512_256.h"

namespace updagent::desync {
namespace {

const EVP_MD* sha512_256() {
  static EVP_MD* md = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA512-256", nullptr);
    if (!fetched) std::abort();  // the OpenSSL default provider always has it
    return fetched;
  }();
  return md;
}

}  // namespace

std::string ChunkID::String() const {
  static const char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

Result<ChunkID> ChunkIDFromSlice(std::span<const uint8_t> b) {
  ChunkID id;
  if (b.size() != id.bytes.size()) return Error("chunk id string not of right size");
  std::memcpy(id.bytes.data(), b.data(), b.size());
  return id;
}

ChunkID Digest(std::span<const uint8_t> data) {
  Sha512_256& h = Sha512_256::ForThisThread();
  h.Update(data);
  return h.Final();
}

Sha512_256::Sha512_256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, sha512_256(), nullptr) != 1) std::abort();
}

Sha512_256::~Sha512_256() { EVP_MD_CTX_free(ctx_); }

void Sha512_256::Update(std::span<const uint8_t> data) {
  if (!data.empty()) EVP_DigestUpdate(ctx_, data.data(), data.size());
}

ChunkID Sha512_256::Final() {
  ChunkID id;
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, id.bytes.data(), &len);
  EVP_DigestInit_ex(ctx_, nullptr, nullptr);
  return id;
}

Sha512_256& Sha512_256::ForThisThread() {
  thread_local Sha512_256 hasher;
  return hasher;
}

}  // namespace updagent::desync
