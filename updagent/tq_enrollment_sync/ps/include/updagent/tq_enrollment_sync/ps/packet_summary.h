// The packet store's views for the local API: counts per state and enrolment
// details searched by status, skip, resident name or creation date. Plain values
// whose JSON keys are the field names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::tq_enrollment_sync::ps {

struct PacketStatusWiseSummary {
  std::int32_t ApprovedCount = 0;
  std::int32_t SyncedCount = 0;
  std::int32_t UploadedCount = 0;
  std::int32_t RejectedCount = 0;
  std::int32_t SkippedCount = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = PacketStatusWiseSummary;
    return std::make_tuple(Field("ApprovedCount", &R::ApprovedCount), Field("SyncedCount", &R::SyncedCount),
                           Field("UploadedCount", &R::UploadedCount), Field("RejectedCount", &R::RejectedCount),
                           Field("SkippedCount", &R::SkippedCount));
  }
};

using SearchKey = std::string;
inline constexpr std::string_view SearchKeyStatus = "Status";
inline constexpr std::string_view SearchKeyIsSkipped = "IsSkipped";
inline constexpr std::string_view SearchKeyResidentName = "ResidentName";
inline constexpr std::string_view SearchKeyCreationDate = "CreationDate";

struct EnrollmentDetailsRequest {
  ps::SearchKey SearchKey;
  std::vector<std::string> SearchValues;
  friend bool operator==(const EnrollmentDetailsRequest&, const EnrollmentDetailsRequest&) = default;
};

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
    using R = EnrollmentDetailsResponse;
    return std::make_tuple(
        Field("Status", &R::Status), Field("EID", &R::EID), Field("IntroducerID", &R::IntroducerID),
        Field("IntroducerName", &R::IntroducerName), Field("SupervisorID", &R::SupervisorID),
        Field("OperatorID", &R::OperatorID), Field("OperatorName", &R::OperatorName),
        Field("ResidentName", &R::ResidentName), Field("PacketType", &R::PacketType),
        Field("CreationDate", &R::CreationDate), Field("IsNRI", &R::IsNRI),
        Field("IsBiometricsMandatory", &R::IsBiometricsMandatory), Field("NPRNumber", &R::NPRNumber),
        Field("BiometricException", &R::BiometricException), Field("Amount", &R::Amount),
        Field("GSTCharged", &R::GSTCharged), Field("TotalAmountCharged", &R::TotalAmountCharged),
        Field("AppointmentID", &R::AppointmentID), Field("IsPacketSkipped", &R::IsPacketSkipped),
        Field("ProcessingState", &R::ProcessingState), Field("ProcessingStateDesc", &R::ProcessingStateDesc),
        Field("RejectReasonDesc", &R::RejectReasonDesc), Field("SubRejectReasonDesc", &R::SubRejectReasonDesc),
        Field("PacketVerifyType", &R::PacketVerifyType));
  }
};

}  // namespace updagent::tq_enrollment_sync::ps
