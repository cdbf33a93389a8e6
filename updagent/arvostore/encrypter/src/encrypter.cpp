#include "updagent/encrypter/encrypter.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "updagent/encrypter/aes_gcm.h"
#include "updagent/encrypter/base64.h"
#include "updagent/storelog/storelog.h"

namespace updagent::encrypter {
namespace {

constexpr std::size_t kExpectedKeySize = 32;

std::shared_ptr<const std::string> emptyKey() {
  static const auto empty = std::make_shared<const std::string>();
  return empty;
}

std::string hmacSha256(std::string_view key, std::string_view content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char noKey = 0;
  const void* keyBytes = key.empty() ? &noKey : static_cast<const void*>(key.data());
  HMAC(EVP_sha256(), keyBytes, static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool sameDigest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view withoutTrailingLineEnds(std::string_view content) {
  while (!content.empty() && (content.back() == '\r' || content.back() == '\n')) {
    content.remove_suffix(1);
  }
  return content;
}

// Logs the outcome of setting a key: `goodLog` on a 32-byte key, else the size error.
void logKeySet(std::size_t size, std::string_view what, void (*goodLog)(std::string_view)) {
  if (size == kExpectedKeySize) {
    goodLog(std::string(what) + " key successfully set");
  } else {
    storelog::Error("unexpected " + std::string(what) + " keysize: " + std::to_string(size));
  }
}

}  // namespace

Encrypter::Encrypter() : distKey_(emptyKey()), stationKey_(emptyKey()), dataKey_(emptyKey()) {}

Encrypter::Key Encrypter::load(const Key& slot) const {
  std::lock_guard lock(keysMutex_);
  return slot;
}

void Encrypter::store(Key& slot, Key key) {
  std::lock_guard lock(keysMutex_);
  slot = std::move(key);
}

std::unique_ptr<Encrypter> NewEncrypter() { return std::make_unique<Encrypter>(); }

void Encrypter::SetDistributionKey(std::string key) {
  logKeySet(key.size(), "distribution", &storelog::Debug);
  store(distKey_, std::make_shared<const std::string>(std::move(key)));
}

void Encrypter::SetStationKey(std::string key) {
  logKeySet(key.size(), "station", &storelog::Info);
  store(stationKey_, std::make_shared<const std::string>(std::move(key)));
}

void Encrypter::SetDataKey(std::string key) {
  logKeySet(key.size(), "data", &storelog::Debug);
  store(dataKey_, std::make_shared<const std::string>(std::move(key)));
}

bool Encrypter::IsDistributionKeyAvailable() const { return !load(distKey_)->empty(); }
bool Encrypter::IsStationKeyAvailable() const { return !load(stationKey_)->empty(); }
bool Encrypter::IsDataKeyAvailable() const { return !load(dataKey_)->empty(); }

Encrypter::KeyState Encrypter::CurrentKeys() const {
  KeyState state;
  state.dist_ = load(distKey_);
  state.station_ = load(stationKey_);
  state.data_ = load(dataKey_);
  return state;
}

void Encrypter::RestoreKeys(const KeyState& state) {
  store(distKey_, state.dist_ ? state.dist_ : emptyKey());
  store(stationKey_, state.station_ ? state.station_ : emptyKey());
  store(dataKey_, state.data_ ? state.data_ : emptyKey());
}

Encrypter::KeySpecificData Encrypter::getKeySpecificData(EncKeyType kind) const {
  switch (kind) {
    case DistributionKey: return {load(distKey_), KeyName(kind)};
    case StationKey: return {load(stationKey_), KeyName(kind)};
    case DataKey: return {load(dataKey_), KeyName(kind)};
    default: return {emptyKey(), {}};
  }
}

Result<std::string> Encrypter::Encrypt(std::string_view plaintext, EncKeyType kind) const {
  const KeySpecificData data = getKeySpecificData(kind);
  return AESEncrypt(*data.key, plaintext, data.name);
}

Result<std::string> Encrypter::Decrypt(std::string_view sealed, EncKeyType kind) const {
  const KeySpecificData data = getKeySpecificData(kind);
  return AESDecrypt(*data.key, sealed, data.name);
}

std::string Encrypter::Sign(std::string_view content, EncKeyType kind) const {
  const KeySpecificData data = getKeySpecificData(kind);
  return Base64Encode(hmacSha256(*data.key, content)) + "\r\n";
}

Result<bool> Encrypter::Verify(std::string_view content, std::string_view signature,
                               EncKeyType kind) const {
  auto expected = Base64Decode(signature);
  if (!expected.ok()) return Result<bool>(false, expected.error());
  const KeySpecificData data = getKeySpecificData(kind);
  if (sameDigest(hmacSha256(*data.key, content), *expected)) return true;
  return sameDigest(hmacSha256(*data.key, withoutTrailingLineEnds(content)), *expected);
}

}  // namespace updagent::encrypter
