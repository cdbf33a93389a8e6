// Stand-ins for the registration service in the updater's tests.
#pragma once

#include <memory>
#include <string>

#include "updagent/updater/services.h"

namespace updagent::updater::testing {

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
