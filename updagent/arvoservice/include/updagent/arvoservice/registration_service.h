// The station's identity: registration, de-registration, the station key and its
// hand-over to the next release, and the identifiers other packages read.
//
// Safe for concurrent use. Registration changes (Create, de-registration, the
// re-sealed key) are serialised among themselves; reads run alongside them and
// see the encrypter's keys and the start-up key error whole.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "updagent/arvostore/arvo_store.h"
#include "updagent/encrypter/encrypter.h"
#include "updagent/error.h"
#include "updagent/format/time.h"
#include "updagent/model/registration.h"
#include "updagent/model/station_key.h"

namespace updagent::arvoservice {

// Identifiers of the registered station; empty texts when not registered.
class IRegistrationDetailsProvider {
 public:
  virtual ~IRegistrationDetailsProvider() = default;
  virtual std::string GetAgencyId() const = 0;
  virtual std::string GetMachineCode() const = 0;
  virtual std::string GetRegistrarId() const = 0;
  virtual std::string GetStationId() const = 0;
  virtual bool IsRegistered() const = 0;
};

// The running client's version ("a-b-c-d").
class IClientVersionProvider {
 public:
  virtual ~IClientVersionProvider() = default;
  virtual Result<std::string> GetArvoFullVersion() = 0;
};

// What a registration operation gives the local API: a short name for the caller to
// branch on (empty unless stated) and the error.
struct Outcome {
  std::string shortName;
  Error error;
};

class RegistrationService final : public IRegistrationDetailsProvider {
 public:
  using Clock = std::function<format::Time()>;

  // REQUIRES: the store, encrypter and version provider outlive the service.
  RegistrationService(arvostore::ArvoStore& store, encrypter::Encrypter& encrypter,
                      IClientVersionProvider& versionProvider, Clock now = &format::Time::Now);
  RegistrationService(const RegistrationService&) = delete;
  RegistrationService& operator=(const RegistrationService&) = delete;

  struct Registered {
    std::shared_ptr<const model::Registration> registration;  // null: none
    std::shared_ptr<const model::RegistrationStatus> status;  // null: none
    Error error;
  };
  Registered Get() const;

  bool IsRegistered() const override;
  std::string GetRegistrarId() const override;
  std::string GetAgencyId() const override;
  std::string GetStationId() const override;
  std::string GetMachineCode() const override;

  // Makes a new station key, re-signs the station data under it and stores the
  // registration. A failure leaves keys and files as they were before the call.
  Outcome Create(std::shared_ptr<const model::Registration> registration,
                 std::shared_ptr<const model::RegistrationStatus> status);
  Outcome StartDeRegistration();
  Outcome CompleteDeRegistration();

  // A copy of the station key record with its keys sealed under the distribution
  // key (fresh nonces on every call), or null when the station has no key.
  Result<std::shared_ptr<const model::StationKey>> GetActiveStationKey() const;
  Result<bool> IsUpdatedStationKeyExists(std::string_view versionToBe, std::string_view keyVersion,
                                         std::string_view previousKeyVersion) const;
  // Stores the server's re-sealed station key under the server's signature.
  Error CreateUpdatedStationKey(std::shared_ptr<const model::UpdatedStationKey> record,
                                std::string_view signature);

  // Start: loads the station key (taking over a re-sealed one after an update) and
  // the data key. Never fails; a problem is logged and kept as StartupKeyError.
  void InitializeRegService(const std::string& clientDirectory);
  Error StartupKeyError() const;
  // Moves the verified re-sealed key file set in place of the station key's.
  Error updateStationKey();

  // Held shared by every use of the station and data keys, and exclusively while a
  // registration replaces them, so that no record is written or read under a key
  // that is about to change.
  std::shared_mutex& KeyChangeLock() const { return keyChangeMutex_; }

 private:
  Result<std::shared_ptr<const model::Registration>> readRegistration() const;
  Result<std::vector<arvostore::StoreObjectPtr>> readStationData() const;
  Outcome createUnderNewKeys(const std::vector<arvostore::StoreObjectPtr>& stationData,
                             const std::string& clientVersion,
                             const std::shared_ptr<const model::Registration>& registration,
                             const std::shared_ptr<const model::RegistrationStatus>& status);
  void setStartupKeyError(Error error);
  // Logs "context: cause" and keeps it as the start-up key error.
  void failStartup(std::string_view context, const Error& cause);

  arvostore::ArvoStore& arvoStore_;
  encrypter::Encrypter& encrypter_;
  IClientVersionProvider& versionProvider_;
  const Clock now_;
  mutable std::mutex stateMutex_;  // guards stKeyLoadErr_
  Error stKeyLoadErr_;
  std::mutex changeMutex_;  // one registration change at a time; taken before keyChangeMutex_
  mutable std::shared_mutex keyChangeMutex_;
};

}  // namespace updagent::arvoservice
