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

namespace updagent::arvoserver {

// Counts of packets per state.
struct PacketStatusWiseSummary {
  std::int32_t ApprovedCount = 0;
  std::int32_t SyncedCount = 0;
  std::int32_t UploadedCount = 0;
  std::int32_t RejectedCount = 0;
  std::int32_t SkippedCount = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using S = PacketStatusWiseSummary;
    return std::make_tuple(Field("ApprovedCount", &S::ApprovedCount), Field("SyncedCount", &S::SyncedCount),
                           Field("UploadedCount", &S::UploadedCount), Field("RejectedCount", &S::RejectedCount),
                           Field("SkippedCount", &S::SkippedCount));
  }
};

struct EnrollmentDetailsRequest {
  std::string SearchKey;
  std::vector<std::string> SearchValues;
  friend bool operator==(const EnrollmentDetailsRequest&, const EnrollmentDetailsRequest&) = default;
};

// One listed packet; the local API fills OperatorName.
struct EnrollmentDetailsResponse {
  std::string Status;
  std::string EID;
  std::string IntroducerID;
  std::string IntroducerName;
  std::string SupervisorID;
  std::string OperatorID;
  std::string OperatorName;
  std::string ResidentName;
  std::string PacketType;
  std::optional<format::Time> CreationDate;
  bool IsNRI = false;
  bool IsBiometricsMandatory = false;
  std::string NPRNumber;
  std::string BiometricException;
  std::string Amount;
  std::string GSTCharged;
  std::string TotalAmountCharged;
  std::string AppointmentID;
  bool IsPacketSkipped = false;
  std::string ProcessingState;
  std::string ProcessingStateDesc;
  std::string RejectReasonDesc;
  std::string SubRejectReasonDesc;
  std::string PacketVerifyType;

  static constexpr auto JsonFields() {
    using format::Field;
    using E = EnrollmentDetailsResponse;
    return std::make_tuple(
        Field("Status", &E::Status), Field("EID", &E::EID), Field("IntroducerID", &E::IntroducerID),
        Field("IntroducerName", &E::IntroducerName), Field("SupervisorID", &E::SupervisorID),
        Field("OperatorID", &E::OperatorID), Field("OperatorName", &E::OperatorName),
        Field("ResidentName", &E::ResidentName), Field("PacketType", &E::PacketType),
        Field("CreationDate", &E::CreationDate), Field("IsNRI", &E::IsNRI),
        Field("IsBiometricsMandatory", &E::IsBiometricsMandatory), Field("NPRNumber", &E::NPRNumber),
        Field("BiometricException", &E::BiometricException), Field("Amount", &E::Amount),
        Field("GSTCharged", &E::GSTCharged), Field("TotalAmountCharged", &E::TotalAmountCharged),
        Field("AppointmentID", &E::AppointmentID), Field("IsPacketSkipped", &E::IsPacketSkipped),
        Field("ProcessingState", &E::ProcessingState), Field("ProcessingStateDesc", &E::ProcessingStateDesc),
        Field("RejectReasonDesc", &E::RejectReasonDesc), Field("SubRejectReasonDesc", &E::SubRejectReasonDesc),
        Field("PacketVerifyType", &E::PacketVerifyType));
  }
};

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
