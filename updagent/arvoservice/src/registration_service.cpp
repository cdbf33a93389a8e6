#include "updagent/arvoservice/registration_service.h"

#include <optional>

#include "key_change.h"
#include "key_gen.h"
#include "updagent/model/catalogue.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {
namespace {

// What stops a de-registration step: a failed read or no registration.
std::optional<Outcome> withoutRegistration(const RegistrationService::Registered& registered) {
  if (registered.error) return Outcome{"", registered.error};
  if (!registered.registration) {
    return Outcome{"ErrStationRegistrationNotFound", Error("registration not found to start deregistration")};
  }
  return std::nullopt;
}

}  // namespace

RegistrationService::RegistrationService(arvostore::ArvoStore& store, encrypter::Encrypter& encrypter,
                                         IClientVersionProvider& versionProvider, Clock now)
    : arvoStore_(store), encrypter_(encrypter), versionProvider_(versionProvider), now_(std::move(now)) {}

Error RegistrationService::StartupKeyError() const {
  std::lock_guard lock(stateMutex_);
  return stKeyLoadErr_;
}

void RegistrationService::setStartupKeyError(Error error) {
  std::lock_guard lock(stateMutex_);
  stKeyLoadErr_ = std::move(error);
}

RegistrationService::Registered RegistrationService::Get() const {
  std::shared_lock keys(keyChangeMutex_);
  const bool haveRegistration = arvoStore_.FileExists(kRegistrationPath);
  const bool haveStatus = arvoStore_.FileExists(kRegistrationStatusPath);
  if (haveRegistration || haveStatus) {
    if (Error error = StartupKeyError()) return {nullptr, nullptr, error};
    if (!encrypter_.IsStationKeyAvailable()) {
      return {nullptr, nullptr, Error("no valid station key available")};
    }
  }
  Registered result;
  if (haveRegistration) {
    auto registration = readRegistration();
    if (!registration.ok()) return {nullptr, nullptr, registration.error()};
    result.registration = *registration;
  }
  if (!haveStatus) return result;
  auto read = arvoStore_.Read(kRegistrationStatusPath);
  if (!read.ok()) return {nullptr, nullptr, read.error()};
  result.status = std::dynamic_pointer_cast<const model::RegistrationStatus>(*read);
  if (!result.status) return {nullptr, nullptr, Error("invalid registration content")};
  return result;
}

Result<std::shared_ptr<const model::Registration>> RegistrationService::readRegistration() const {
  auto read = arvoStore_.Read(kRegistrationPath);
  if (!read.ok()) return read.error();
  auto registration = std::dynamic_pointer_cast<const model::Registration>(*read);
  if (!registration) return Error("invalid registration content");
  return registration;
}

bool RegistrationService::IsRegistered() const {
  const Registered registered = Get();
  return registered.registration && !registered.error;
}

namespace {

template <class Field>
std::string fieldOf(const RegistrationService::Registered& registered, Field field) {
  if (registered.error || !registered.registration) return {};
  return field(*registered.registration);
}

}  // namespace

std::string RegistrationService::GetRegistrarId() const {
  return fieldOf(Get(), [](const model::Registration& r) { return r.Id.RegistrarId; });
}

std::string RegistrationService::GetAgencyId() const {
  return fieldOf(Get(), [](const model::Registration& r) { return r.Id.AgencyId; });
}

std::string RegistrationService::GetStationId() const {
  return fieldOf(Get(), [](const model::Registration& r) { return r.Id.StationId; });
}

std::string RegistrationService::GetMachineCode() const {
  return fieldOf(Get(), [](const model::Registration& r) { return r.MachineCode.RegisteredValue; });
}

Outcome RegistrationService::StartDeRegistration() {
  std::lock_guard change(changeMutex_);
  const Registered registered = Get();
  if (auto stop = withoutRegistration(registered)) return *stop;
  if (registered.status && registered.status->DeRegistrationInProgress) return {};
  const format::Time now = now_();
  auto status = std::make_shared<model::RegistrationStatus>();
  status->DeRegistrationInProgress = true;
  status->DeRegistrationStartTime =
      format::Time::FromUnix(now.UnixSeconds(), 0, now.OffsetSeconds()).FormatRFC3339Nano();
  if (Error error = arvoStore_.Write(status, true, true)) return {"", error};
  return {};
}

Outcome RegistrationService::CompleteDeRegistration() {
  std::lock_guard change(changeMutex_);
  const Registered registered = Get();
  if (auto stop = withoutRegistration(registered)) return *stop;
  if (registered.status && !registered.status->DeRegistrationInProgress) {
    return {"", Error("deregistration not in progress to complete it")};
  }
  if (Error error = arvoStore_.Delete(kRegistrationPath)) return {"", error};
  if (Error error = arvoStore_.Delete(kRegistrationStatusPath)) return {"", error};
  return {};
}

Result<std::vector<arvostore::StoreObjectPtr>> RegistrationService::readStationData() const {
  std::vector<arvostore::StoreObjectPtr> records;
  for (const std::string& path : StationDataPaths()) {
    if (!arvoStore_.FileExists(path)) continue;
    auto read = arvoStore_.Read(path);
    if (!read.ok()) return read.error();
    records.push_back(*read);
  }
  return records;
}

Outcome RegistrationService::Create(std::shared_ptr<const model::Registration> registration,
                                    std::shared_ptr<const model::RegistrationStatus> status) {
  std::lock_guard change(changeMutex_);
  if (!registration) return {"", Error("invalid registration content")};
  auto clientVersion = versionProvider_.GetArvoFullVersion();
  if (!clientVersion.ok()) return {"", clientVersion.error()};
  if (arvoStore_.FileExists(kRegistrationStatusPath)) {
    auto read = arvoStore_.Read(kRegistrationStatusPath);
    if (!read.ok()) return {"", read.error()};
    auto current = std::dynamic_pointer_cast<const model::RegistrationStatus>(*read);
    if (current && current->DeRegistrationInProgress) {
      return {"ErrDeRegistrationInProgress",
              Error("error deregistration is in progress(start time: " +
                    current->DeRegistrationStartTime + ") and cannot register until process finishes")};
    }
  }
  std::unique_lock keyChange(keyChangeMutex_);
  auto stationData = readStationData();
  if (!stationData.ok()) return {"", stationData.error()};
  // A status kept from before is signed again with the new key, or it could not be read.
  std::shared_ptr<const model::RegistrationStatus> keptStatus = status;
  if (!keptStatus && arvoStore_.FileExists(kRegistrationStatusPath)) {
    auto read = arvoStore_.Read(kRegistrationStatusPath);
    if (!read.ok()) return {"", read.error()};
    keptStatus = std::dynamic_pointer_cast<const model::RegistrationStatus>(*read);
  }

  // A failure below is undone from these bytes; a crash is rolled forward at the next
  // start from the pending key file, which is restored (removed) last.
  std::vector<std::string> touched = StationKeySignedPaths();
  touched.insert(touched.end(), {kStationKeyPath, PendingStationKeyPath()});
  auto files = arvoStore_.SnapshotFiles(touched);
  if (!files.ok()) return {"", files.error()};
  const encrypter::Encrypter::KeyState keys = encrypter_.CurrentKeys();
  const Error loadError = StartupKeyError();

  Outcome outcome = createUnderNewKeys(*stationData, *clientVersion, registration, keptStatus);
  if (outcome.error) {
    if (Error restore = arvoStore_.RestoreFiles(*files)) {
      storelog::Error("error restoring the station files after a failed registration: " + restore.Text());
    }
    encrypter_.RestoreKeys(keys);
    setStartupKeyError(loadError);
  }
  return outcome;
}

Outcome RegistrationService::createUnderNewKeys(
    const std::vector<arvostore::StoreObjectPtr>& stationData, const std::string& clientVersion,
    const std::shared_ptr<const model::Registration>& registration,
    const std::shared_ptr<const model::RegistrationStatus>& status) {
  auto stationKey = BeginStationKeyChange(arvoStore_, clientVersion);
  if (!stationKey.ok()) return {"", stationKey.error()};
  encrypter_.SetStationKey(stationKey->key);
  for (const auto& record : stationData) {
    if (Error error = arvoStore_.Write(record, true, true)) return {"", error};
  }
  auto dataKey = createDataKey(arvoStore_, stationKey->version);
  if (!dataKey.ok()) return {"", dataKey.error()};
  encrypter_.SetDataKey(*dataKey);
  if (Error error = arvoStore_.Write(registration, true, true)) return {"", error};
  if (status) {
    if (Error error = arvoStore_.Write(status, true, true)) return {"", error};
  }
  if (Error error = CommitStationKeyChange(arvoStore_)) return {"", error};
  setStartupKeyError({});
  return {};
}

}  // namespace updagent::arvoservice
