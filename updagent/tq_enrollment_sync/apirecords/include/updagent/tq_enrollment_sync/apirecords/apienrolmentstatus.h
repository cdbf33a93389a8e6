// The processing-status records of the server API that the packet module keeps:
// the processing status held in a packet's status file, and the status limits of
// the module's settings. Plain values.
//
// These live in the module until the shared API packages provide them; code of
// the module names them as apienrolmentstatus::..., so that removing this header
// lets the same names resolve to the shared package.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::tq_enrollment_sync::apienrolmentstatus {

struct SubRejectReason {
  std::string Code;
  std::string Description;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = SubRejectReason;
    return std::make_tuple(Field("code", &R::Code), Field("description", &R::Description));
  }
};

struct RejectReason {
  std::string Code;
  std::string Description;
  std::vector<apienrolmentstatus::SubRejectReason> SubRejectReason;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = RejectReason;
    return std::make_tuple(Field("code", &R::Code), Field("description", &R::Description),
                           Field("subRejectReason", &R::SubRejectReason));
  }
};

struct PacketProcessingStatus {
  std::string PacketState;
  std::string PacketStateDesc;
  std::string HoldOrRejectReasonCode;
  std::string HoldOrRejectReasonDesc;
  apienrolmentstatus::RejectReason RejectReason;
  format::Time Timestamp;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = PacketProcessingStatus;
    return std::make_tuple(Field("packetState", &R::PacketState), Field("packetStateDesc", &R::PacketStateDesc),
                           Field("holdOrRejectReasonCode", &R::HoldOrRejectReasonCode),
                           Field("holdOrRejectReasonDesc", &R::HoldOrRejectReasonDesc),
                           Field("rejectReason", &R::RejectReason), Field("timestamp", &R::Timestamp));
  }
};

// The limits of the processing-status exchange; no JSON form.
struct Config {
  std::int32_t MaxAllowedOldestStatusFetchInDays = 366;
  std::int32_t MaxAllowedStatusEidsCount = 500;
  std::int64_t MaxAllowedRequestBodySize = 5242880;
  std::int32_t MaxStatusResponsePageSize = 2000;
};

}  // namespace updagent::tq_enrollment_sync::apienrolmentstatus
