// Incremental SHA-512/256 over OpenSSL's EVP interface. One hasher belongs to
// one thread; it is reset by Final and reused, so the hot path allocates once.
#pragma once

#include <openssl/evp.h>

#include <span>

#include "updagent/desync/chunk_id.h"

namespace updagent::desync {

class Sha512_256 {
 public:
  Sha512_256();
  ~Sha512_256();
  Sha512_256(const Sha512_256&) = delete;
  Sha512_256& operator=(const Sha512_256&) = delete;

  void Update(std::span<const uint8_t> data);
  // The digest of everything since the last Final; starts over afterwards.
  ChunkID Final();

  // A hasher per thread, for the assembly and verification tasks.
  static Sha512_256& ForThisThread();

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace updagent::desync
