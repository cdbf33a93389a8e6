// Records of the enrolment packet calls: the packet metadata, the sync request
// and answer, the upload and remediation answers and the skipped packets
// report. EIDs are 28-digit texts.
// The packet metadata is kept apart from the store's (updagent/model/): its own key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::apienrolment {

struct Station {
  std::string RegistrarId;
  std::string AgencyCode;
  std::string StationNo;
  std::string MachineCode;
  std::string RegistrationSequenceNumber;
  std::string ApplicationVersion;
  std::string ClientType;
  std::string ReleaseVersion;

  static constexpr auto JsonFields() {
    using format::Field;
    using S = Station;
    return std::make_tuple(Field("registrarId", &S::RegistrarId), Field("agencyCode", &S::AgencyCode),
                           Field("stationNo", &S::StationNo), Field("machineCode", &S::MachineCode),
                           Field("registrationSequenceNumber", &S::RegistrationSequenceNumber),
                           Field("applicationVersion", &S::ApplicationVersion), Field("ClientType", &S::ClientType),
                           Field("releaseVersion", &S::ReleaseVersion));
  }
};

struct Session {
  std::string Id;
  std::string OperatorId;
  std::string GPSLatitude;
  std::string GPSLongitude;
  std::string GPSAltitude;

  static constexpr auto JsonFields() {
    using format::Field;
    using S = Session;
    return std::make_tuple(Field("sessionId", &S::Id), Field("operatorId", &S::OperatorId),
                           Field("latitude", &S::GPSLatitude), Field("longitude", &S::GPSLongitude),
                           Field("altitude", &S::GPSAltitude));
  }
};

struct Enrolment {
  std::string Eid;
  std::string AppointmentId;
  std::string EnrolmentType;
  std::string Mobile;
  std::string IsdCode;
  std::string EmailId;
  std::string DecryptedMobile;
  std::string DecryptedIsdCode;
  std::string DecryptedEmailId;
  std::optional<format::Time> CreateTimestamp;
  std::string SupervisorId;
  std::string IntroducerId;
  std::string SequenceNo;
  std::string BiometricException;
  std::string LanguageCode;
  std::string ResidentName;
  std::string NPRNumber;
  bool IsNRIEnrollment = false;
  bool IsBiometricsMandatory = false;
  std::string Amount;
  std::string GSTCharged;
  std::string TotalAmountCharged;
  std::string LinkId;
  std::string HmacSign;
  std::string QualityWarn;
  std::string PacketHash;
  std::string UpdatedBitValues;

  static constexpr auto JsonFields() {
    using format::Field;
    using E = Enrolment;
    return std::make_tuple(
        Field("eid", &E::Eid), Field("appointmentId", &E::AppointmentId), Field("enrolmentType", &E::EnrolmentType),
        Field("mobile", &E::Mobile), Field("isdCode", &E::IsdCode), Field("emailId", &E::EmailId),
        Field("decryptedMobile", &E::DecryptedMobile), Field("decryptedIsdCode", &E::DecryptedIsdCode),
        Field("decryptedEmailId", &E::DecryptedEmailId), Field("createTimestamp", &E::CreateTimestamp),
        Field("supervisorId", &E::SupervisorId), Field("introducerId", &E::IntroducerId),
        Field("sequenceNo", &E::SequenceNo), Field("biometricException", &E::BiometricException),
        Field("languageCode", &E::LanguageCode), Field("residentName", &E::ResidentName),
        Field("nprNumber", &E::NPRNumber), Field("isNriEnrollment", &E::IsNRIEnrollment),
        Field("isBiometricsMandatory", &E::IsBiometricsMandatory), Field("amount", &E::Amount),
        Field("gstCharged", &E::GSTCharged), Field("totalAmountCharged", &E::TotalAmountCharged),
        Field("linkId", &E::LinkId), Field("hmacSign", &E::HmacSign), Field("qualityWarn", &E::QualityWarn),
        Field("packetHash", &E::PacketHash), Field("updatedBitValues", &E::UpdatedBitValues));
  }
};

// The packet's status as the enrolment client recorded it.
struct PacketStatus {
  std::string Status;
  std::string Actor;
  std::string PacketSize;
  std::string LocationCode;
  std::optional<format::Time> Date;
  std::optional<format::Time> ExportDate;
  std::string PacketVerifyType;

  static constexpr auto JsonFields() {
    using format::Field;
    using P = PacketStatus;
    return std::make_tuple(Field("status", &P::Status), Field("actor", &P::Actor), Field("packetSize", &P::PacketSize),
                           Field("locationCode", &P::LocationCode), Field("date", &P::Date),
                           Field("exportDate", &P::ExportDate), Field("packetVerifyType", &P::PacketVerifyType));
  }
};

struct SecurityParameters {
  std::string Id;

  static constexpr auto JsonFields() { return std::make_tuple(format::Field("Id", &SecurityParameters::Id)); }
};

struct Metadata {
  apienrolment::Station Station;
  apienrolment::Session Session;
  apienrolment::Enrolment Enrolment;
  apienrolment::PacketStatus PacketStatus;
  apienrolment::SecurityParameters SecurityParameters;

  static constexpr auto JsonFields() {
    using format::Field;
    using M = Metadata;
    return std::make_tuple(Field("station", &M::Station), Field("session", &M::Session),
                           Field("enrolment", &M::Enrolment), Field("pktStatus", &M::PacketStatus),
                           Field("securityParameters", &M::SecurityParameters));
  }
};

struct IntegrityVerificationError {
  std::string Description;
  std::string ShortName;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("description", &IntegrityVerificationError::Description),
                           Field("shortName", &IntegrityVerificationError::ShortName));
  }
};

struct PacketSequenceError {
  std::string Description;
  std::string ShortName;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("description", &PacketSequenceError::Description),
                           Field("shortName", &PacketSequenceError::ShortName));
  }
};

// One packet's sync record.
struct PacketSyncRequest {
  std::optional<std::string> Version;
  std::string Source;
  apienrolment::Metadata Metadata;
  std::string PacketSignature;
  std::string PacketSequenceSignature;
  IntegrityVerificationError IVError;
  apienrolment::PacketSequenceError PacketSequenceError;

  // True unless the source is exactly "QELM".
  bool IsOperatorInitiated() const;
  // True when the source is empty or exactly "ARVO".
  bool IsArvoPacket() const;

  static constexpr auto JsonFields() {
    using format::Field;
    using P = PacketSyncRequest;
    return std::make_tuple(Field("version", &P::Version), Field("source", &P::Source),
                           Field("metadata", &P::Metadata), Field("packetSignature", &P::PacketSignature),
                           Field("packetSequenceSignature", &P::PacketSequenceSignature),
                           Field("ivError", &P::IVError), Field("packetSequenceError", &P::PacketSequenceError));
  }
};

// The batch of a sync call; it is sent as the bare JSON array of its packets.
struct EnrolmentPacketSyncRequest {
  std::vector<PacketSyncRequest> Packet;
};

struct PacketSyncResponse {
  std::string Eid;
  std::string Status;
  std::string ErrorMessage;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("eid", &PacketSyncResponse::Eid), Field("status", &PacketSyncResponse::Status),
                           Field("errorMessage", &PacketSyncResponse::ErrorMessage));
  }
};

struct SyncResponse {
  std::optional<std::vector<PacketSyncResponse>> PacketResponses;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("packetResponses", &SyncResponse::PacketResponses));
  }
};

// Outcome codes of UploadResponse::Status.
inline constexpr std::int32_t kUploadAccepted = 1;
inline constexpr std::int32_t kUploadSyncNotFound = 2;
inline constexpr std::int32_t kUploadHashMismatch = 3;
inline constexpr std::int32_t kUploadAcceptedAgain = 4;

struct UploadResponse {
  std::int32_t Status = 0;
  std::string Message;
  std::string UploadId;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("Status", &UploadResponse::Status), Field("Message", &UploadResponse::Message),
                           Field("UploadId", &UploadResponse::UploadId));
  }
};

struct ResendResponse {
  std::optional<std::vector<std::string>> ReSyncEids;
  std::optional<std::vector<std::string>> ReUploadEids;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("resync", &ResendResponse::ReSyncEids),
                           Field("reupload", &ResendResponse::ReUploadEids));
  }
};

// The short name of a skip reason.
using SkipReason = std::string;

struct SkippedEid {
  std::string Eid;
  std::string Shortname;
  std::string NestedErr;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("eid", &SkippedEid::Eid), Field("shortname", &SkippedEid::Shortname),
                           Field("nestedErr", &SkippedEid::NestedErr));
  }
};

struct SkipPacketRequest {
  std::optional<std::vector<SkippedEid>> SkippedEids;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("skippedEids", &SkipPacketRequest::SkippedEids));
  }
};

}  // namespace updagent::apienrolment
