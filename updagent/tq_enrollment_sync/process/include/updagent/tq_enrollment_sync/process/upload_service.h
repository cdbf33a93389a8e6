// The upload service: uploads synced packets (and those the server asked for
// again) one at a time in EID order, marks accepted ones uploaded, queues
// failures for another attempt and skips packets whose failure cannot heal.
// The wait between uploads grows while the server reports system errors.
// One task runs Start; the retry queue and back-off factor belong to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "updagent/apishared/api_error.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/tq_enrollment_sync/process/retry_queue.h"
#include "updagent/tq_enrollment_sync/process/sleeper.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::process {

// An upload's failure: a server verdict, a packet store failure (by short
// name) or anything else. `detail` carries the short name, text and cause.
struct UploadError {
  enum class Kind { kNone, kApi, kStore, kOther };
  Kind kind = Kind::kNone;
  apishared::ApiError api;
  pserr::PacketStoreError detail;
  explicit operator bool() const { return kind != Kind::kNone; }
};

class PacketUploadService {
 public:
  static constexpr std::size_t kBatchSize = 10;
  static constexpr std::chrono::seconds kBaseWait{30};
  static constexpr std::int32_t kMaxBackoffFactor = 4;

  PacketUploadService(ps::PacketStore& packetStore, std::shared_ptr<RetryQueue> retryQueue,
                      std::shared_ptr<const arvoclient::ArvoClient> arvoClient, std::int32_t backoffFactor,
                      std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus);

  // Runs the loop; returns only when a wait of `sleep` is stopped.
  void Start(const Sleeper& sleep);

  std::chrono::seconds getBackoffTime(std::chrono::seconds base) const;
  void adjustBackoffFactor(const UploadError& error);
  UploadError uploadPacket(ps::Packet& packet);
  void retry(const RetryQueueItemPtr& item, const UploadError& error);

 private:
  struct Uploaded {
    std::string requestId;
    std::string uploadId;
    UploadError error;
  };
  struct Decision {
    bool counts = false;
    std::optional<ps::SkipError> skip;
  };

  bool readyToUpload() const;
  // False when stopped.
  bool uploadPass(const Sleeper& sleep);
  void processRetryQueue();
  void uploadWithRetry(const RetryQueueItemPtr& item);
  Uploaded doPacketUpload(ps::Packet& packet, bool copy);
  Decision evaluateApiHashMismatchError(ps::Packet& packet);
  static Decision evaluatePsError(const pserr::PacketStoreError& error);

  ps::PacketStore& packetStore_;
  std::shared_ptr<RetryQueue> retryQueue_;
  std::shared_ptr<const arvoclient::ArvoClient> arvoClient_;
  std::int32_t backoffFactor_;
  std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus_;
};

}  // namespace updagent::tq_enrollment_sync::process
