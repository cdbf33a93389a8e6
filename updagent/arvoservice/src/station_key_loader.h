// Loading the station key at start (and taking over a re-sealed key after an update).
#pragma once

#include <string>

#include "key_gen.h"
#include "updagent/arvoservice/registration_service.h"

namespace updagent::arvoservice {

struct KeyVersions {
  std::string clientVersion;
  std::string keyVersion;
  std::string previousKeyVersion;
};

// The loaded key version (empty when the station has no key); on success the
// encrypter holds the station key.
Result<std::string> loadStationKey(const std::string& clientDirectory, RegistrationService& service,
                                   arvostore::ArvoStore& store, encrypter::Encrypter& encrypter,
                                   IClientVersionProvider& versionProvider);
Error compareStationKeyVersionsWithUpdated(const std::string& clientVersion, arvostore::ArvoStore& store);
// The versions of the first stored copy (current, backup, old) that decodes; nothing verified.
Result<KeyVersions> readPlainStationKeyVersions(const std::string& path, arvostore::ArvoStore& store);
Result<KeyVersions> readUpdatedStationKeyFileVersions(const std::string& path, arvostore::ArvoStore& store);
// The key after applying the re-sealed key file; empty when there was nothing to apply.
Result<GeneratedKey> updateStationKeyIfExists(const std::string& clientDirectory,
                                              RegistrationService& service, arvostore::ArvoStore& store);

}  // namespace updagent::arvoservice
