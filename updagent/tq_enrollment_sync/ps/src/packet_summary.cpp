// The local API's views: counts per state and searched enrolment details.
#include "updagent/tq_enrollment_sync/ps/packet_summary.h"

#include <algorithm>

#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"
#include "text_case.h"
#include "time_order.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;

namespace {

constexpr std::string_view kMetadataRejected = "rejected";

format::Time parseBound(const std::string& value, std::string_view warning) {
  auto parsed = format::Time::ParseRFC3339(value);
  if (parsed.ok()) return *parsed;
  logger::Warn(logger::EnrollmentDetailsWarnEvent, Sprintf(warning, parsed.error()));
  return format::Time();
}

// The creation-date bounds of a request, read once: none for "no bound".
struct CreationBounds {
  std::optional<format::Time> from, to;
  bool never = false;
};

CreationBounds creationBoundsOf(const EnrollmentDetailsRequest& request) {
  CreationBounds bounds;
  if (request.SearchKey != SearchKeyCreationDate) return bounds;
  const auto& values = request.SearchValues;
  if (values.size() > 2) bounds.never = true;
  if (values.size() == 1 || values.size() == 2) bounds.from = parseBound(values[0], " from date error  %v");
  if (values.size() == 2) bounds.to = parseBound(values[1], "to date error  %v");
  return bounds;
}

bool isBetween(const std::optional<format::Time>& created, const CreationBounds& bounds) {
  if (bounds.never) return false;
  if (!bounds.from) return true;
  if (!created) return false;
  if (!IsBefore(*bounds.from, *created)) return false;
  return !bounds.to || IsBefore(*created, *bounds.to);
}

bool isListed(const EnrollmentDetailsRequest& request, const CreationBounds& bounds, const Packet& packet,
              const PacketMetadataFile& metadata) {
  const auto& enrolment = metadata.Metadata.Enrolment;
  const bool rejected = metadata.Metadata.PacketStatus.Status == kMetadataRejected;
  if (request.SearchKey == SearchKeyStatus) return !rejected && contains(request.SearchValues, packet.Status());
  if (request.SearchKey == SearchKeyIsSkipped) return !rejected && packet.IsSkipped();
  if (request.SearchKey == SearchKeyResidentName) return !rejected && contains(request.SearchValues, enrolment.ResidentName);
  if (request.SearchKey == SearchKeyCreationDate) return isBetween(enrolment.CreateTimestamp, bounds);
  return true;
}

}  // namespace

bool contains(const std::vector<std::string>& values, std::string_view text) {
  const std::string wanted = ToLowerUnicode(text);
  return std::any_of(values.begin(), values.end(),
                     [&](const std::string& value) { return ToLowerUnicode(value) == wanted; });
}

std::string constructSubRejectReasonDesc(const std::optional<apienrolmentstatus::PacketProcessingStatus>& status) {
  std::string joined;
  if (!status || !status->RejectReason.SubRejectReason) return joined;
  for (const auto& reason : *status->RejectReason.SubRejectReason) {
    if (!joined.empty()) joined += ',';
    joined += reason.Description;
  }
  return joined;
}

EnrollmentDetailsResponse constructEnrollmentDetails(const Packet& packet, const PacketMetadataFile& metadata) {
  const auto& enrolment = metadata.Metadata.Enrolment;
  const auto& packetStatus = metadata.Metadata.PacketStatus;
  const auto processing = packet.ProcessingStatus();
  EnrollmentDetailsResponse details;
  details.Status = packet.Status();
  details.EID = packet.Eid().String();
  details.IntroducerID = enrolment.IntroducerId;
  details.IntroducerName = packetStatus.Actor;
  details.SupervisorID = enrolment.SupervisorId;
  details.OperatorID = metadata.Metadata.Session.OperatorId;
  details.ResidentName = enrolment.ResidentName;
  details.PacketType = enrolment.EnrolmentType;
  details.CreationDate = enrolment.CreateTimestamp;
  details.IsNRI = enrolment.IsNRIEnrollment;
  details.IsBiometricsMandatory = enrolment.IsBiometricsMandatory;
  details.NPRNumber = enrolment.NPRNumber;
  details.BiometricException = enrolment.BiometricException;
  details.Amount = enrolment.Amount;
  details.GSTCharged = enrolment.GSTCharged;
  details.TotalAmountCharged = enrolment.TotalAmountCharged;
  details.AppointmentID = enrolment.AppointmentId;
  details.IsPacketSkipped = packet.IsSkipped();
  if (processing) {
    details.ProcessingState = processing->PacketState;
    details.ProcessingStateDesc = processing->PacketStateDesc;
    details.RejectReasonDesc = processing->HoldOrRejectReasonDesc;
  }
  details.SubRejectReasonDesc = constructSubRejectReasonDesc(processing);
  details.PacketVerifyType = packetStatus.PacketVerifyType;
  return details;
}

PacketStatusWiseSummary PacketStore::GetPacketStatusWiseSummary() {
  PacketStatusWiseSummary summary;
  packets_.Walk([&](const PacketPtr& packet) {
    if (auto failure = packet->refreshRecords()) {
      const bool skipFailed = failure.ShortName() == ErrReadingPacketSkipFile ||
                              failure.ShortName() == ErrUnmarshallingPacketSkipFile;
      logger::Warn(logger::EnrollmentDetailsWarnEvent,
                   Sprintf(skipFailed ? "error reading packet skip file for eid %s. err %v"
                                      : "error reading packet status file for eid %s. err %v",
                           packet->Eid().String(), failure));
      return true;
    }
    if (packet->IsSkipped()) {
      ++summary.SkippedCount;
      return true;
    }
    const PacketStatus status = packet->Status();
    if (status == StatusApproved) ++summary.ApprovedCount;
    else if (status == StatusSynced) ++summary.SyncedCount;
    else if (status == StatusUploaded) ++summary.UploadedCount;
    else if (status == StatusRejected) ++summary.RejectedCount;
    return true;
  });
  return summary;
}

std::vector<EnrollmentDetailsResponse> PacketStore::GetEnrollmentDetails(const EnrollmentDetailsRequest& request) {
  const CreationBounds bounds = creationBoundsOf(request);
  std::vector<std::pair<Eid, EnrollmentDetailsResponse>> listed;
  packets_.Walk([&](const PacketPtr& packet) {
    PacketMetadataFile metadata;
    if (auto failure = packet->Metadata(metadata)) {
      logger::Warn(logger::EnrollmentDetailsWarnEvent,
                   Sprintf("error reading packet metadata for eid %s. err %v", packet->Eid().String(), failure));
      return true;
    }
    if (isListed(request, bounds, *packet, metadata)) listed.emplace_back(packet->Eid(), constructEnrollmentDetails(*packet, metadata));
    return true;
  });
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.first.OrderCompare(b.first) > 0; });
  std::vector<EnrollmentDetailsResponse> details;
  details.reserve(listed.size());
  for (auto& entry : listed) details.push_back(std::move(entry.second));
  return details;
}

}  // namespace updagent::tq_enrollment_sync::ps
