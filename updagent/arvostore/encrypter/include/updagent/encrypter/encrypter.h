// The station's three keys (distribution, station, data) and the store's seals and
// signatures made with them.
//
// Safe for concurrent use: keys are replaced under a lock, so every operation
// works with one whole key, the old or the new one. Setting never fails; a key of the
// wrong length is kept and logged, and then fails every seal and open of its kind.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "updagent/encrypter/interfaces.h"

namespace updagent::encrypter {

class Encrypter final : public IStoreSigner, public IEncrypter {
 public:
  Encrypter();
  Encrypter(const Encrypter&) = delete;
  Encrypter& operator=(const Encrypter&) = delete;

  void SetDistributionKey(std::string key);
  void SetStationKey(std::string key);
  void SetDataKey(std::string key);

  bool IsDistributionKeyAvailable() const;
  bool IsStationKeyAvailable() const;
  bool IsDataKeyAvailable() const;

  // The three keys as they are now, to be put back after a change of keys fails.
  // Opaque: the key bytes are not reachable through it.
  class KeyState {
    friend class Encrypter;
    std::shared_ptr<const std::string> dist_, station_, data_;
  };
  KeyState CurrentKeys() const;
  void RestoreKeys(const KeyState& state);

  Result<std::string> Encrypt(std::string_view plaintext, EncKeyType kind) const override;
  Result<std::string> Decrypt(std::string_view sealed, EncKeyType kind) const override;
  std::string Sign(std::string_view content, EncKeyType kind) const override;
  Result<bool> Verify(std::string_view content, std::string_view signature,
                      EncKeyType kind) const override;

 private:
  using Key = std::shared_ptr<const std::string>;
  struct KeySpecificData {
    Key key;  // never null
    std::string_view name;
  };
  KeySpecificData getKeySpecificData(EncKeyType kind) const;
  Key load(const Key& slot) const;
  void store(Key& slot, Key key);

  // A lock rather than std::atomic<std::shared_ptr>, whose load in GCC 12's
  // library releases its inner lock without ordering the read before a later store.
  mutable std::mutex keysMutex_;
  Key distKey_;
  Key stationKey_;
  Key dataKey_;
};

std::unique_ptr<Encrypter> NewEncrypter();

}  // namespace updagent::encrypter
