#include "key_gen.h"

#include <openssl/rand.h>

#include "updagent/encrypter/base64.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/station_key.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {
namespace {

constexpr std::size_t kKeySize = 32;

Error wrap(const std::string& context, const Error& cause) { return Error::Wrap(context, cause); }

// A verified read of the data key record; none when the file has no key.
Result<std::shared_ptr<const model::DataKey>> readDataKey(arvostore::ArvoStore& store) {
  auto read = store.Read(model::DataKeyPath());
  if (!read.ok()) return read.error();
  auto dataKey = std::dynamic_pointer_cast<const model::DataKey>(*read);
  if (!dataKey) return Error("invalid data key file content");
  return dataKey;
}

// The stored data key when one can be read; a read failure counts as none.
std::string readDataKeyIfExists(arvostore::ArvoStore& store) {
  if (!store.FileExists(model::DataKeyPath())) return {};
  auto dataKey = readDataKey(store);
  if (!dataKey.ok()) {
    storelog::Warn("data key not found in the store, error reading it: " + dataKey.error().Text());
    return {};
  }
  return (*dataKey)->Key.value;
}

}  // namespace

std::string KeyVersionOf(std::string_view key) { return encrypter::Base64Encode(key).substr(0, 6); }

Result<GeneratedKey> genKey() {
  std::string key(kKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1) {
    return Error("crypto/rand: reading random bytes failed");
  }
  return GeneratedKey{KeyVersionOf(key), std::move(key)};
}

Result<GeneratedKey> readStationKeyIfExists(arvostore::ArvoStore& store) {
  if (!store.FileExists(kStationKeyPath)) return GeneratedKey{};
  auto read = store.Read(kStationKeyPath);
  if (!read.ok()) return read.error();
  auto stationKey = std::dynamic_pointer_cast<const model::StationKey>(*read);
  if (!stationKey) return Error("invalid station key file content");
  return GeneratedKey{stationKey->KeyVersion, stationKey->Key.value};
}

Result<std::string> getDataKey(arvostore::ArvoStore& store) {
  auto dataKey = readDataKey(store);
  if (!dataKey.ok()) return dataKey.error();
  return (*dataKey)->Key.value;
}

Result<std::string> createDataKey(arvostore::ArvoStore& store, const std::string& stationKeyVersion) {
  if (std::string existing = readDataKeyIfExists(store); !existing.empty()) return existing;
  auto generated = genKey();
  if (!generated.ok()) return wrap("error generating data key", generated.error());
  auto record = std::make_shared<model::DataKey>();
  record->StationKeyVersion = stationKeyVersion;
  record->KeyVersion = generated->version;
  record->Key.value = generated->key;
  if (auto error = store.Write(record, true, true)) return wrap("error writing data key file", error);
  return generated->key;
}

}  // namespace updagent::arvoservice
