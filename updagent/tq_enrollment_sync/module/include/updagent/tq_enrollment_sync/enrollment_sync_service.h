// The packet module: Initialize opens the packet store, runs the migrations,
// starts the store's scan task and publishes the facade; Start runs the sync,
// upload and status services as guarded tasks. The facade answers the local
// API's queries; it is published once, whole, and never replaced.
// Safe for concurrent use: the queries go to the store, which locks inside.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/config/env_config.h"
#include "updagent/tq_enrollment_sync/process/sleeper.h"
#include "updagent/tq_enrollment_sync/process/status_service.h"
#include "updagent/tq_enrollment_sync/process/sync_service.h"
#include "updagent/tq_enrollment_sync/process/upload_service.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::applogger {
class Logger;
}

namespace updagent::tq_enrollment_sync {

inline constexpr std::int64_t kStoreScanAttempts = 36000;
inline constexpr std::int64_t kServiceAttempts = 3600;
inline constexpr std::int32_t kMaxRetryCount = 50;

struct UploadActivity {
  std::int32_t UploadPending = 0;
  std::int32_t UploadPendingForToday = 0;
  ps::PacketPtr OldestUnUploadedPacket;
  ps::PacketPtr LastUploadedPacket;
};

// How the module's tasks wait; the real, stoppable wait by default.
using SleeperFactory = std::function<process::Sleeper(std::stop_token)>;

class EnrollmentSyncService {
 public:
  EnrollmentSyncService(ps::PacketStore& store, std::shared_ptr<const arvoclient::ArvoClient> client,
                        std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails,
                        config::EnvConfig conf, SleeperFactory sleepers);
  // Stops and joins the module's tasks.
  ~EnrollmentSyncService();
  // The same without destroying the facade: each task ends after its current
  // step. Queries keep their answers.
  void StopTasks();
  EnrollmentSyncService(const EnrollmentSyncService&) = delete;
  EnrollmentSyncService& operator=(const EnrollmentSyncService&) = delete;

  // Runs the store's scan loop as a guarded task.
  void StartScan();
  // Starts the sync, upload and status services as guarded tasks, once; returns at once.
  void Start();

  tq_enrollment_sync::UploadActivity UploadActivity();
  // The newest packet's sequence signature; empty without packets.
  std::pair<std::string, pserr::PacketStoreError> LastPacketSignature();
  ps::PacketStatusWiseSummary PacketStatusWiseSummary();
  std::vector<ps::EnrollmentDetailsResponse> EnrollmentDetails(const ps::EnrollmentDetailsRequest& request);

 private:
  void startTask(std::string name, std::int64_t attempts, std::function<void(const process::Sleeper&, std::stop_token)> run);

  std::shared_ptr<process::PacketSyncService> syncService_;
  std::shared_ptr<process::PacketUploadService> uploadService_;
  std::shared_ptr<process::PacketStatusService> statusService_;
  ps::PacketStore& store_;
  SleeperFactory sleepers_;
  std::atomic<bool> started_{false};
  std::vector<std::jthread> tasks_;  // last member: joined first
};

struct InitializeOptions {
  SleeperFactory sleepers;           // real waits when empty
  config::EnvLookup environment;     // the process environment when empty
};

// Sets the module's logger, reads the settings, opens the store, migrates,
// starts the scan task and publishes the facade. A store that cannot be opened
// is logged and leaves the module without a facade.
void Initialize(const std::string& rootDir, std::shared_ptr<const arvoclient::ArvoClient> client,
                std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails,
                std::shared_ptr<applogger::Logger> logger, InitializeOptions options = {});

// The published facade, or null before Initialize has succeeded.
std::shared_ptr<EnrollmentSyncService> GetEnrollmentSyncService();

// Starts the facade's services; an error when there is no facade.
updagent::Error Start();

// Stops and joins the facade's tasks (scan, sync, upload, status), each after
// its current step; nothing without a facade. The service calls it at its stop.
void Stop();

}  // namespace updagent::tq_enrollment_sync
