#include <string.h>

#include <algorithm>
#include <array>

#include "updagent/main/entrypoint.h"

namespace updagent {
namespace {

constexpr std::size_t kEncipheredKeySize = 48;
constexpr std::size_t kBlockSize = 16;

// Key material does not outlive its buffer.
struct WipedBuffer {
  explicit WipedBuffer(std::size_t size) : bytes(size) {}
  ~WipedBuffer() { explicit_bzero(bytes.data(), bytes.size()); }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  Bytes bytes;
};

}  // namespace

void decrypt_bridge(CipherFn fn, const std::uint8_t* iv, const std::uint8_t* c, std::uint32_t len, std::uint8_t* m) {
  fn(iv, c, len, m);
}

void encrypt_bridge(CipherFn fn, const std::uint8_t* iv, const std::uint8_t* m, std::uint32_t len, std::uint8_t* c) {
  fn(iv, m, len, c);
}

void distributionkey_bridge(DistributionKeyFn f, std::uint8_t* retkey) { f(retkey); }

Bytes GetEncryptedDistributionKey(DistributionKeyFn externDistributionKeyFn) {
  WipedBuffer buffer(kEncipheredKeySize);
  distributionkey_bridge(externDistributionKeyFn, buffer.bytes.data());
  return buffer.bytes;
}

Result<Bytes> Decrypt(const Bytes& iv, const Bytes& cipherText, CipherFn externDecrypt) {
  // The check is one block, though the message counts the initialisation vector too.
  if (cipherText.size() < kBlockSize) return Error("Bytes to decrypt is too small - minimum 32 bytes needed.");
  if (cipherText.size() % kBlockSize != 0) return Error("Byte array length must be a multiple of 16.");
  if (!externDecrypt) return Error("no decipher function given");
  // The decipher function reads a whole initialisation vector, whatever the caller passed.
  std::array<std::uint8_t, kBlockSize> ivBuffer{};
  std::copy_n(iv.begin(), std::min(iv.size(), kBlockSize), ivBuffer.begin());
  WipedBuffer input(cipherText.size());
  std::copy(cipherText.begin(), cipherText.end(), input.bytes.begin());
  WipedBuffer output(cipherText.size());
  decrypt_bridge(externDecrypt, ivBuffer.data(), input.bytes.data(), static_cast<std::uint32_t>(input.bytes.size()),
                 output.bytes.data());
  return output.bytes;
}

}  // namespace updagent
