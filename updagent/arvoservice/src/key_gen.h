// Making and reading the station and data keys.
#pragma once

#include <string>

#include "updagent/arvostore/arvo_store.h"

namespace updagent::arvoservice {

struct GeneratedKey {
  std::string version;  // first six characters of the key's Base64 text
  std::string key;
};

inline const std::string kStationKeyPath = "station/key.json";
inline const std::string kUpdatedStationKeyPath = "station/key-updated.json";
inline const std::string kRegistrationPath = "station/registration.json";
inline const std::string kRegistrationStatusPath = "station/registrationstatus.json";

// 32 random bytes and their version.
Result<GeneratedKey> genKey();
std::string KeyVersionOf(std::string_view key);

// The stored data key, or a new one made for the station key version.
Result<std::string> createDataKey(arvostore::ArvoStore& store, const std::string& stationKeyVersion);
// The stored data key (verified read).
Result<std::string> getDataKey(arvostore::ArvoStore& store);
// Version and key of "station/key.json"; empty without error when it has no file.
Result<GeneratedKey> readStationKeyIfExists(arvostore::ArvoStore& store);

}  // namespace updagent::arvoservice
