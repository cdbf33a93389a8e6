// Records of the packet processing status calls and the limits of that
// exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::apienrolmentstatus {

// Body of both status calls: a changes query (FromTime, FromEid) or a by-EID
// query (StatusEids). Every key is written, null or empty when unused.
struct StatusRequest {
  std::optional<format::Time> FromTime;
  std::string FromEid;
  std::optional<std::vector<std::string>> StatusEids;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("fromTime", &StatusRequest::FromTime), Field("fromEid", &StatusRequest::FromEid),
                           Field("statusEids", &StatusRequest::StatusEids));
  }
};

struct SubRejectReason {
  std::string Code;
  std::string Description;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("code", &SubRejectReason::Code), Field("description", &SubRejectReason::Description));
  }
};

struct RejectReason {
  std::string Code;
  std::string Description;
  std::optional<std::vector<apienrolmentstatus::SubRejectReason>> SubRejectReason;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("code", &RejectReason::Code), Field("description", &RejectReason::Description),
                           Field("subRejectReason", &RejectReason::SubRejectReason));
  }
};

// The server-side processing state of one packet.
struct PacketProcessingStatus {
  std::string PacketState;
  std::string PacketStateDesc;
  std::string HoldOrRejectReasonCode;
  std::string HoldOrRejectReasonDesc;
  apienrolmentstatus::RejectReason RejectReason;
  format::Time Timestamp;

  static constexpr auto JsonFields() {
    using format::Field;
    using P = PacketProcessingStatus;
    return std::make_tuple(Field("packetState", &P::PacketState), Field("packetStateDesc", &P::PacketStateDesc),
                           Field("holdOrRejectReasonCode", &P::HoldOrRejectReasonCode),
                           Field("holdOrRejectReasonDesc", &P::HoldOrRejectReasonDesc),
                           Field("rejectReason", &P::RejectReason), Field("timestamp", &P::Timestamp));
  }
};

struct EnrolmentStatus {
  std::string Eid;
  PacketProcessingStatus Status;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("eid", &EnrolmentStatus::Eid), Field("processingStatus", &EnrolmentStatus::Status));
  }
};

struct EidError {
  std::string Eid;
  std::string Shortname;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("eid", &EidError::Eid), Field("shortname", &EidError::Shortname));
  }
};

struct StatusResponse {
  std::optional<std::vector<EnrolmentStatus>> EnrolmentStatuses;
  std::optional<format::Time> NextTimestamp;  // left out when absent
  std::string NextEid;                        // left out when empty
  std::vector<EidError> Errors;               // left out when empty

  static constexpr auto JsonFields() {
    using format::Field;
    using S = StatusResponse;
    return std::make_tuple(Field("enrolmentStatuses", &S::EnrolmentStatuses),
                           Field("nextTime", &S::NextTimestamp, format::kOmitEmpty),
                           Field("nextEid", &S::NextEid, format::kOmitEmpty),
                           Field("errors", &S::Errors, format::kOmitEmpty));
  }
};

// Limits of the status exchange; filled from the packet module's settings.
struct Config {
  std::int32_t MaxAllowedOldestStatusFetchInDays = 366;
  std::int32_t MaxAllowedStatusEidsCount = 500;
  std::int64_t MaxAllowedRequestBodySize = 5242880;
  std::int32_t MaxStatusResponsePageSize = 2000;
};

}  // namespace updagent::apienrolmentstatus
