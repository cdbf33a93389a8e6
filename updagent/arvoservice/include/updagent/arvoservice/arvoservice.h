// The station store of the process: the encrypter, the store over the client
// folder's "data" folder, the registration service and the store services, made
// together at service start.
//
// Safe for concurrent use once constructed. The package functions create and hand
// out the process's single instance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "updagent/arvoservice/registration_service.h"
#include "updagent/arvoservice/station_services.h"

namespace updagent::arvoservice {

class StationStore {
 public:
  struct Options {
    std::shared_ptr<arvostore::FileSystem> fileSystem;  // the real one when null
    RegistrationService::Clock now;                     // format::Time::Now when empty
  };

  // Opens the store and every service, loading the station and data keys; never
  // fails (problems are logged and kept as the registration service's start-up key
  // error). Binds the records' sealer to this store's encrypter.
  // REQUIRES: `versionProvider` outlives the store.
  StationStore(const std::string& clientDirectory, std::string distributionKey,
               IClientVersionProvider& versionProvider, Options options);
  StationStore(const StationStore&) = delete;
  StationStore& operator=(const StationStore&) = delete;

  encrypter::Encrypter& Encrypter() { return *encrypter_; }
  arvostore::ArvoStore& Store() { return *store_; }
  RegistrationService& Registration() { return *regService_; }
  OperatorDetailsService& OperatorDetails() { return *opDetailsService_; }
  StationService& Station() { return *stationService_; }
  PacketService& Packets() { return *packetService_; }
  PacketStoreService& PacketStore() { return *packetStoreService_; }

 private:
  std::unique_ptr<encrypter::Encrypter> encrypter_;
  std::unique_ptr<arvostore::ArvoStore> store_;
  std::unique_ptr<RegistrationService> regService_;
  std::unique_ptr<OperatorDetailsService> opDetailsService_;
  std::unique_ptr<StationService> stationService_;
  std::unique_ptr<PacketStoreService> packetStoreService_;
  std::unique_ptr<PacketService> packetService_;
};

// The store's base folder: "<clientDirectory>/data", cleaned.
std::string BaseFolder(const std::string& clientDirectory);

// Creates the process's station store once (later calls change nothing).
void Initialize(const std::string& clientDirectory, std::string distributionKey,
                IClientVersionProvider& versionProvider);
// The same with the process's client version provider (clientinfo), as the service
// body calls it.
void Initialize(const std::string& clientDirectory, const std::vector<std::uint8_t>& distributionKey);
// The process's station store and its services; null before Initialize. The store
// lives until the process ends.
StationStore* GetStationStore();
std::shared_ptr<RegistrationService> GetRegistrationService();

}  // namespace updagent::arvoservice
