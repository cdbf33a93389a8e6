// The sync service: announces approved packets to the server in batches of 25
// and marks every packet the server answers for as synced, which makes it due
// for upload. One task runs Start; the store and client lock internally.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "updagent/apienrolment/records.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/tq_enrollment_sync/process/sleeper.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::process {

class PacketSyncService {
 public:
  static constexpr std::size_t kBatchSize = 25;
  static constexpr std::chrono::seconds kCycleWait{15};
  static constexpr int kAttempts = 50;

  PacketSyncService(ps::PacketStore& packetStore, std::shared_ptr<const arvoclient::ArvoClient> arvoClient,
                    std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus);

  // Runs the loop; returns only when a wait of `sleep` is stopped.
  void Start(const Sleeper& sleep);

 private:
  // (done, the EID the server answered last)
  using Outcome = std::pair<bool, std::optional<ps::Eid>>;

  Outcome syncPackets(const std::vector<ps::PacketPtr>& batch, const Sleeper& sleep, bool& stopped);
  apienrolment::EnrolmentPacketSyncRequest generateEnrolmentPacketSyncRequest(const std::vector<ps::PacketPtr>& batch);
  Outcome attempt(const std::vector<ps::PacketPtr>& batch, const apienrolment::EnrolmentPacketSyncRequest& request);
  void markPacketsAsSynced(const std::vector<ps::PacketPtr>& batch, const apienrolment::SyncResponse& response);
  bool readyToSync() const;

  ps::PacketStore& packetStore_;
  std::shared_ptr<const arvoclient::ArvoClient> arvoClient_;
  std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus_;
};

// Skips the packet for good when reading its metadata failed in a way that
// cannot heal; other failures leave it approved.
void skipPacketIfErrorIsNotRecoverable(ps::Packet& packet, const pserr::PacketStoreError& error);

// The wait after failed attempt i (from 0) of a retried call: base × 2^min(i, 3).
std::chrono::seconds BackOff(std::chrono::seconds base, int i);

}  // namespace updagent::tq_enrollment_sync::process
