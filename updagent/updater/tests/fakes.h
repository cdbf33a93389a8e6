// Stand-ins for the registration service and the server client in the
// updater's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updagent/updater/services.h"

namespace updagent::updater::testing {

struct FakeServer : IUpdateServerClient {
  bool online = true;
  Result<apious::UpdateResponse> metadata = Error("not scripted");
  Result<apisession::UpdateStationKeyResponse> keyAnswer = Error("not scripted");
  mutable std::vector<std::string> metadataCalls;  // "seed|os|arch|version"
  mutable std::vector<apisession::UpdateStationKey> keyRequests;

  bool IsOnline() const override { return online; }
  Result<apious::UpdateResponse> GetMetadataResponse(const std::string& seedIndex, const std::string& hostOs,
                                                     const std::string& hostArch,
                                                     const std::string& version) const override {
    metadataCalls.push_back(seedIndex + "|" + hostOs + "|" + hostArch + "|" + version);
    return metadata;
  }
  Result<apisession::UpdateStationKeyResponse> GetUpdatedStationKey(
      const apisession::UpdateStationKey& request) const override {
    keyRequests.push_back(request);
    return keyAnswer;
  }
};

struct FakeRegistration : IRegistrationService {
  Result<std::shared_ptr<const model::StationKey>> key = std::shared_ptr<const model::StationKey>();
  Error storeError;
  Error keyCheckError;  // a stored re-sealed key that does not match
  std::shared_ptr<const model::UpdatedStationKey> stored;
  std::string storedSignature;

  Result<std::shared_ptr<const model::StationKey>> GetActiveStationKey() const override { return key; }
  Error CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                std::string_view signature) override {
    if (storeError) return storeError;
    stored = std::move(record);
    storedSignature = signature;
    return {};
  }
  Result<bool> IsUpdatedStationKeyExists(std::string_view, std::string_view, std::string_view) const override {
    if (keyCheckError) return keyCheckError;
    return stored != nullptr;
  }
};

}  // namespace updagent::updater::testing
