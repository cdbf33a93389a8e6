#include "updagent/tq_enrollment_sync/enrollment_sync_service.h"

#include <atomic>

#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/migrations.h"
#include "updagent/tq_enrollment_sync/safe_start.h"

namespace updagent::tq_enrollment_sync {

namespace {

std::shared_ptr<EnrollmentSyncService>& facadeSlot() {
  static std::shared_ptr<EnrollmentSyncService> facade;
  return facade;
}

// The store asks the registration for the agency and station alone.
class StoreRegistration final : public ps::IRegistrationDetailsProvider {
 public:
  explicit StoreRegistration(std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> details)
      : details_(std::move(details)) {}
  std::string GetAgencyId() override { return details_->GetAgencyId(); }
  std::string GetStationId() override { return details_->GetStationId(); }

 private:
  std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> details_;
};

}  // namespace

EnrollmentSyncService::EnrollmentSyncService(
    ps::PacketStore& store, std::shared_ptr<const arvoclient::ArvoClient> client,
    std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails, config::EnvConfig conf,
    SleeperFactory sleepers)
    : syncService_(std::make_shared<process::PacketSyncService>(store, client, registrationDetails)),
      uploadService_(std::make_shared<process::PacketUploadService>(
          store, std::make_shared<process::RetryQueue>(kMaxRetryCount), client, 0, registrationDetails)),
      statusService_(std::make_shared<process::PacketStatusService>(store, client, conf, registrationDetails)),
      store_(store),
      sleepers_(sleepers ? std::move(sleepers) : SleeperFactory(&process::StoppableSleeper)) {}

EnrollmentSyncService::~EnrollmentSyncService() { StopTasks(); }

void EnrollmentSyncService::StopTasks() {
  for (auto& task : tasks_) task.request_stop();
  for (auto& task : tasks_) {
    if (task.joinable()) task.join();
  }
}

void EnrollmentSyncService::startTask(std::string name, std::int64_t attempts,
                                      std::function<void(const process::Sleeper&, std::stop_token)> run) {
  tasks_.emplace_back([this, name = std::move(name), attempts, run = std::move(run)](std::stop_token stop) {
    const process::Sleeper sleep = sleepers_(stop);
    safeStart(name, attempts, [&] { run(sleep, stop); }, sleep);
  });
}

void EnrollmentSyncService::StartScan() {
  // The scan loop waits on the store's own clock; the task's stop ends it.
  startTask("store scan", kStoreScanAttempts,
            [this](const process::Sleeper&, std::stop_token stop) { store_.RunScanLoop(stop); });
}

void EnrollmentSyncService::Start() {
  if (started_.exchange(true)) return;
  startTask("sync service", kServiceAttempts,
            [sync = syncService_](const process::Sleeper& s, std::stop_token) { sync->Start(s); });
  startTask("upload service", kServiceAttempts,
            [upload = uploadService_](const process::Sleeper& s, std::stop_token) { upload->Start(s); });
  startTask("status service", kServiceAttempts,
            [status = statusService_](const process::Sleeper& s, std::stop_token) { status->Start(s); });
}

UploadActivity EnrollmentSyncService::UploadActivity() {
  tq_enrollment_sync::UploadActivity activity;
  activity.UploadPending = static_cast<std::int32_t>(store_.GetTotalUnUploadedCount());
  activity.OldestUnUploadedPacket = store_.GetOldestAndNewestNotUploadedPacket().first;
  activity.LastUploadedPacket = store_.GetOldestAndNewestUploadedPacket().second;
  activity.UploadPendingForToday = static_cast<std::int32_t>(store_.GetUnUploadedPacketsForToday().size());
  return activity;
}

std::pair<std::string, pserr::PacketStoreError> EnrollmentSyncService::LastPacketSignature() {
  auto packet = store_.GetLastPacket();
  if (!packet) return {"", {}};
  ps::PacketMetadataFile metadata;
  if (auto error = packet->Metadata(metadata)) return {"", error};
  return {metadata.PacketSequenceSignature, {}};
}

ps::PacketStatusWiseSummary EnrollmentSyncService::PacketStatusWiseSummary() {
  return store_.GetPacketStatusWiseSummary();
}

std::vector<ps::EnrollmentDetailsResponse> EnrollmentSyncService::EnrollmentDetails(
    const ps::EnrollmentDetailsRequest& request) {
  return store_.GetEnrollmentDetails(request);
}

void Initialize(const std::string& rootDir, std::shared_ptr<const arvoclient::ArvoClient> client,
                std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails,
                std::shared_ptr<applogger::Logger> logger, InitializeOptions options) {
  logger::SetLogger(std::move(logger));
  auto conf = options.environment ? config::ReadEnvConfig(options.environment) : config::ReadEnvConfig();
  if (!conf.ok()) {
    logger::Error(logger::PacketServiceErrorEvent, "error reading settings, defaults kept", conf.error());
  }
  if (auto existing = std::atomic_load(&facadeSlot())) return;
  auto store = ps::GetInstance(rootDir, std::make_shared<StoreRegistration>(registrationDetails));
  if (!store.ok()) {
    logger::Error(logger::PacketServiceErrorEvent, "error while initializing store", store.error());
    return;
  }
  runMigrations(**store);
  auto facade = std::make_shared<EnrollmentSyncService>(**store, std::move(client), std::move(registrationDetails),
                                                        conf.value(), std::move(options.sleepers));
  facade->StartScan();
  std::atomic_store(&facadeSlot(), facade);
}

std::shared_ptr<EnrollmentSyncService> GetEnrollmentSyncService() { return std::atomic_load(&facadeSlot()); }

void Stop() {
  if (auto facade = GetEnrollmentSyncService()) facade->StopTasks();
}

updagent::Error Start() {
  auto facade = GetEnrollmentSyncService();
  if (!facade) return updagent::Error("packet module is not initialised: no packet store");
  facade->Start();
  return {};
}

}  // namespace updagent::tq_enrollment_sync
