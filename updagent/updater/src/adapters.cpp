#include "updagent/updater/adapters.h"

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoservice/registration_service.h"

namespace updagent::updater {

Result<std::shared_ptr<const model::StationKey>> RegistrationServiceAdapter::GetActiveStationKey() const {
  return service_.GetActiveStationKey();
}

Error RegistrationServiceAdapter::CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                                          std::string_view signature) {
  return service_.CreateUpdatedStationKey(std::move(record), signature);
}

Result<bool> RegistrationServiceAdapter::IsUpdatedStationKeyExists(std::string_view versionToBe,
                                                                   std::string_view keyVersion,
                                                                   std::string_view previousKeyVersion) const {
  return service_.IsUpdatedStationKeyExists(versionToBe, keyVersion, previousKeyVersion);
}

bool ArvoClientAdapter::IsOnline() const { return client_ && client_->IsOnline(); }

Result<apious::UpdateResponse> ArvoClientAdapter::GetMetadataResponse(const std::string& seedIndex,
                                                                      const std::string& hostOs,
                                                                      const std::string& hostArch,
                                                                      const std::string& version) const {
  if (!client_) return Error("no server client");
  return client_->GetMetadataResponse(seedIndex, hostOs, hostArch, version);
}

Result<apisession::UpdateStationKeyResponse> ArvoClientAdapter::GetUpdatedStationKey(
    const apisession::UpdateStationKey& request) const {
  if (!client_) return Error("no server client");
  return client_->GetUpdatedStationKey(request);
}

}  // namespace updagent::updater
