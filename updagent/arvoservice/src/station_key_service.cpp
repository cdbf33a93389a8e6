// The station key as the updater sees it: sealed for the server, re-sealed for the
// next release, and moved in place at the first start of that release.
#include "key_gen.h"
#include "updagent/arvoservice/registration_service.h"

namespace updagent::arvoservice {

Result<std::shared_ptr<const model::StationKey>> RegistrationService::GetActiveStationKey() const {
  std::shared_lock keys(keyChangeMutex_);
  if (!arvoStore_.FileExists(kStationKeyPath)) return std::shared_ptr<const model::StationKey>();
  auto read = arvoStore_.Read(kStationKeyPath);
  if (!read.ok()) return read.error();
  auto stored = std::dynamic_pointer_cast<const model::StationKey>(*read);
  if (!stored) return Error("invalid station key object: " + (*read)->Path());
  auto copy = std::make_shared<model::StationKey>(*stored);  // the cached record stays as it is
  auto sealed = encrypter_.Encrypt(copy->Key.value, encrypter::DistributionKey);
  if (!sealed.ok()) {
    return Error::Wrap("error encrypting station key with current distribution key", sealed.error());
  }
  copy->Key.value = *sealed;
  if (!copy->PreviousKeyVersion.empty()) {
    auto previous = encrypter_.Encrypt(copy->PreviousKey.value, encrypter::DistributionKey);
    if (!previous.ok()) {
      return Error::Wrap("error encrypting previous station key with current distribution key",
                         previous.error());
    }
    copy->PreviousKey.value = *previous;
  }
  return std::shared_ptr<const model::StationKey>(copy);
}

Result<bool> RegistrationService::IsUpdatedStationKeyExists(std::string_view versionToBe,
                                                            std::string_view keyVersion,
                                                            std::string_view previousKeyVersion) const {
  if (!arvoStore_.FileExists(kUpdatedStationKeyPath)) return false;
  auto read = arvoStore_.ReadPlain(kUpdatedStationKeyPath);
  if (!read.ok()) {
    return Result<bool>(false, Error::Wrap("error reading " + kUpdatedStationKeyPath, read.error()));
  }
  auto updated = std::dynamic_pointer_cast<const model::UpdatedStationKey>(*read);
  if (!updated) {
    return Result<bool>(false, Error("invalid updated station key file: " + kUpdatedStationKeyPath));
  }
  if (updated->ClientVersion != versionToBe) {
    return Result<bool>(false, Error("mismatch in to be client version(" + std::string(versionToBe) +
                                     ") and updated station key client version (" +
                                     updated->ClientVersion + ")"));
  }
  if (updated->KeyVersion != keyVersion) {
    return Result<bool>(false, Error("mismatch in current station key version(" + std::string(keyVersion) +
                                     ") and updated station key version (" + updated->KeyVersion + ")"));
  }
  if (updated->PreviousKeyVersion != previousKeyVersion) {
    return Result<bool>(false, Error("mismatch in current station prev key version(" +
                                     std::string(previousKeyVersion) +
                                     ") and updated station prev key version (" +
                                     updated->PreviousKeyVersion + ")"));
  }
  return true;
}

Error RegistrationService::CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                                   std::string_view signature) {
  if (!record) return Error("invalid updated station key file: " + kUpdatedStationKeyPath);
  std::lock_guard change(changeMutex_);
  return arvoStore_.WritePlain(record, false, signature);
}

Error RegistrationService::updateStationKey() {
  auto read = arvoStore_.Read(kUpdatedStationKeyPath);
  if (!read.ok()) return read.error();
  if (!std::dynamic_pointer_cast<const model::UpdatedStationKey>(*read)) {
    return Error("invalid station key content, skipping updating " + kStationKeyPath + " with " +
                 kUpdatedStationKeyPath);
  }
  if (Error error = arvoStore_.Rename(kUpdatedStationKeyPath, kStationKeyPath)) {
    return Error::Wrap("error updating " + kStationKeyPath + " with " + kUpdatedStationKeyPath, error);
  }
  return {};
}

}  // namespace updagent::arvoservice
