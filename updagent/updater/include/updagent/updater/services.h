// What the updater needs of the registration service and of the server
// client, as interfaces so that tests can stand in for them; adapters over the
// real objects are in adapters.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updagent/apious/records.h"
#include "updagent/apisession/records.h"
#include "updagent/error.h"
#include "updagent/model/station_key.h"

namespace updagent::updater {

class IRegistrationService {
 public:
  virtual ~IRegistrationService() = default;
  // Null when the station has no key.
  virtual Result<std::shared_ptr<const model::StationKey>> GetActiveStationKey() const = 0;
  virtual Error CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                        std::string_view signature) = 0;
  virtual Result<bool> IsUpdatedStationKeyExists(std::string_view versionToBe, std::string_view keyVersion,
                                                 std::string_view previousKeyVersion) const = 0;
};

class IUpdateServerClient {
 public:
  virtual ~IUpdateServerClient() = default;
  // Whether the network monitor exists and reports the server reachable.
  virtual bool IsOnline() const = 0;
  virtual Result<apious::UpdateResponse> GetMetadataResponse(const std::string& seedIndex, const std::string& hostOs,
                                                             const std::string& hostArch,
                                                             const std::string& version) const = 0;
  virtual Result<apisession::UpdateStationKeyResponse> GetUpdatedStationKey(
      const apisession::UpdateStationKey& request) const = 0;
};

}  // namespace updagent::updater
