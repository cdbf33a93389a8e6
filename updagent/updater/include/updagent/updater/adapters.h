// The updater's views of the process's registration service and server client.
#pragma once

#include <memory>

#include "updagent/updater/services.h"

namespace updagent::arvoclient {
class ArvoClient;
}
namespace updagent::arvoservice {
class RegistrationService;
}

namespace updagent::updater {

class RegistrationServiceAdapter : public IRegistrationService {
 public:
  // REQUIRES: `service` outlives the adapter.
  explicit RegistrationServiceAdapter(arvoservice::RegistrationService& service) : service_(service) {}
  Result<std::shared_ptr<const model::StationKey>> GetActiveStationKey() const override;
  Error CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                std::string_view signature) override;
  Result<bool> IsUpdatedStationKeyExists(std::string_view versionToBe, std::string_view keyVersion,
                                         std::string_view previousKeyVersion) const override;

 private:
  arvoservice::RegistrationService& service_;
};

class ArvoClientAdapter : public IUpdateServerClient {
 public:
  // A null client is never online and fails every call.
  explicit ArvoClientAdapter(std::shared_ptr<const arvoclient::ArvoClient> client) : client_(std::move(client)) {}
  bool IsOnline() const override;
  Result<apious::UpdateResponse> GetMetadataResponse(const std::string& seedIndex, const std::string& hostOs,
                                                     const std::string& hostArch,
                                                     const std::string& version) const override;
  Result<apisession::UpdateStationKeyResponse> GetUpdatedStationKey(
      const apisession::UpdateStationKey& request) const override;

 private:
  std::shared_ptr<const arvoclient::ArvoClient> client_;
};

}  // namespace updagent::updater
