// What the local API asks of the packet sync module and of the network monitor.
// Both are looked up at each request and may be absent (not set up yet); their
// routes then answer 500. Implementations must be safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/error.h"
#include "updagent/format/record.h"
#include "updagent/format/time.h"
#include "updagent/tq_enrollment_sync/ps/packet_summary.h"

namespace updagent::arvoserver {

// The packet store's views, as the packet module answers them.
using PacketStatusWiseSummary = tq_enrollment_sync::ps::PacketStatusWiseSummary;
using EnrollmentDetailsRequest = tq_enrollment_sync::ps::EnrollmentDetailsRequest;
// One listed packet; the local API fills OperatorName.
using EnrollmentDetailsResponse = tq_enrollment_sync::ps::EnrollmentDetailsResponse;

// A packet as the upload activity names it.
struct ActivityPacket {
  std::string Eid;
  format::Time LastModified;  // of the packet's status record
};

struct PacketUploadActivity {
  std::int32_t UploadPending = 0;
  std::int32_t UploadPendingForToday = 0;
  std::optional<ActivityPacket> OldestUnUploadedPacket;
  std::optional<ActivityPacket> LastUploadedPacket;
};

// The packet sync module's queries.
class IEnrollmentSyncService {
 public:
  virtual ~IEnrollmentSyncService() = default;
  virtual PacketUploadActivity UploadActivity() = 0;
  // The newest packet's sequence signature; empty when there is no packet.
  virtual Result<std::string> LastPacketSignature() = 0;
  virtual arvoserver::PacketStatusWiseSummary PacketStatusWiseSummary() = 0;
  virtual std::vector<EnrollmentDetailsResponse> EnrollmentDetails(const EnrollmentDetailsRequest& request) = 0;
};

// One consistent reading of the network monitor.
struct NetworkReading {
  bool online = false;
  std::optional<format::Time> lastUpdated;  // none: no outcome recorded yet
};

class INetworkStatus {
 public:
  virtual ~INetworkStatus() = default;
  virtual NetworkReading Read() const = 0;
};

}  // namespace updagent::arvoserver
