#include <atomic>
#include <filesystem>
#include <mutex>

#include "updagent/arvoservice/arvoservice.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/sealer.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {

std::string BaseFolder(const std::string& clientDirectory) {
  std::string base = (std::filesystem::path(clientDirectory) / "data").lexically_normal().string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

StationStore::StationStore(const std::string& clientDirectory, std::string distributionKey,
                           IClientVersionProvider& versionProvider, Options options)
    : encrypter_(encrypter::NewEncrypter()) {
  encrypter_->SetDistributionKey(std::move(distributionKey));
  model::Initialise(*encrypter_);
  auto fileSystem = options.fileSystem ? options.fileSystem : arvostore::NewPosixFileSystem();
  store_ = std::make_unique<arvostore::ArvoStore>(BaseFolder(clientDirectory), *encrypter_,
                                                  arvostore::NewObjCache(), model::Catalogue(),
                                                  std::move(fileSystem));
  auto now = options.now ? options.now : RegistrationService::Clock(&format::Time::Now);
  regService_ = std::make_unique<RegistrationService>(*store_, *encrypter_, versionProvider, now);
  regService_->InitializeRegService(clientDirectory);
  std::shared_mutex& keyChange = regService_->KeyChangeLock();
  opDetailsService_ = std::make_unique<OperatorDetailsService>(*store_, keyChange);
  storelog::Info("initialized operator details service");
  stationService_ = std::make_unique<StationService>(*store_, keyChange);
  storelog::Info("initialized station service");
  packetStoreService_ = std::make_unique<PacketStoreService>(*store_, keyChange);
  packetService_ = std::make_unique<PacketService>(*store_, keyChange);
  storelog::Info("initialized packet service");
}

namespace {

std::once_flag created;
std::atomic<StationStore*> instance = nullptr;  // made once, never replaced or freed

// The process's client version provider as the registration service sees it.
class ClientInfoVersions final : public IClientVersionProvider {
 public:
  Result<std::string> GetArvoFullVersion() override {
    return clientinfo::GetClientVersionProviderInstance().GetArvoFullVersion();
  }
};

}  // namespace

void Initialize(const std::string& clientDirectory, std::string distributionKey,
                IClientVersionProvider& versionProvider) {
  std::call_once(created, [&] {
    instance.store(new StationStore(clientDirectory, std::move(distributionKey), versionProvider,
                                    StationStore::Options{}));
  });
}

void Initialize(const std::string& clientDirectory, const std::vector<std::uint8_t>& distributionKey) {
  static ClientInfoVersions versions;
  Initialize(clientDirectory, std::string(distributionKey.begin(), distributionKey.end()), versions);
}

StationStore* GetStationStore() { return instance.load(); }

std::shared_ptr<RegistrationService> GetRegistrationService() {
  StationStore* store = instance.load();
  if (!store) return nullptr;
  // Not owning: the process's store is never freed.
  return std::shared_ptr<RegistrationService>(std::shared_ptr<void>(), &store->Registration());
}

}  // namespace updagent::arvoservice
