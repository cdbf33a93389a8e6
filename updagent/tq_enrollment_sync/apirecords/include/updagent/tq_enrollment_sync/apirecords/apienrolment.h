// The enrolment packet's metadata as the server API defines it, kept in a packet
// folder's metadata files, and the skip-reason text type. Plain values.
//
// These live in the module until the shared API packages provide them; code of
// the module names them as apienrolment::..., so that removing this header lets
// the same names resolve to the shared package.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::tq_enrollment_sync::apienrolment {

// Short name of a skip reason.
using SkipReason = std::string;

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
    using R = Station;
    return std::make_tuple(Field("registrarId", &R::RegistrarId), Field("agencyCode", &R::AgencyCode),
                           Field("stationNo", &R::StationNo), Field("machineCode", &R::MachineCode),
                           Field("registrationSequenceNumber", &R::RegistrationSequenceNumber),
                           Field("applicationVersion", &R::ApplicationVersion),
                           Field("ClientType", &R::ClientType), Field("releaseVersion", &R::ReleaseVersion));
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
    using R = Session;
    return std::make_tuple(Field("sessionId", &R::Id), Field("operatorId", &R::OperatorId),
                           Field("latitude", &R::GPSLatitude), Field("longitude", &R::GPSLongitude),
                           Field("altitude", &R::GPSAltitude));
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
    using R = Enrolment;
    return std::make_tuple(
        Field("eid", &R::Eid), Field("appointmentId", &R::AppointmentId),
        Field("enrolmentType", &R::EnrolmentType), Field("mobile", &R::Mobile), Field("isdCode", &R::IsdCode),
        Field("emailId", &R::EmailId), Field("decryptedMobile", &R::DecryptedMobile),
        Field("decryptedIsdCode", &R::DecryptedIsdCode), Field("decryptedEmailId", &R::DecryptedEmailId),
        Field("createTimestamp", &R::CreateTimestamp), Field("supervisorId", &R::SupervisorId),
        Field("introducerId", &R::IntroducerId), Field("sequenceNo", &R::SequenceNo),
        Field("biometricException", &R::BiometricException), Field("languageCode", &R::LanguageCode),
        Field("residentName", &R::ResidentName), Field("nprNumber", &R::NPRNumber),
        Field("isNriEnrollment", &R::IsNRIEnrollment), Field("isBiometricsMandatory", &R::IsBiometricsMandatory),
        Field("amount", &R::Amount), Field("gstCharged", &R::GSTCharged),
        Field("totalAmountCharged", &R::TotalAmountCharged), Field("linkId", &R::LinkId),
        Field("hmacSign", &R::HmacSign), Field("qualityWarn", &R::QualityWarn),
        Field("packetHash", &R::PacketHash), Field("updatedBitValues", &R::UpdatedBitValues));
  }
};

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
    using R = PacketStatus;
    return std::make_tuple(Field("status", &R::Status), Field("actor", &R::Actor),
                           Field("packetSize", &R::PacketSize), Field("locationCode", &R::LocationCode),
                           Field("date", &R::Date), Field("exportDate", &R::ExportDate),
                           Field("packetVerifyType", &R::PacketVerifyType));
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
    using R = Metadata;
    return std::make_tuple(Field("station", &R::Station), Field("session", &R::Session),
                           Field("enrolment", &R::Enrolment), Field("pktStatus", &R::PacketStatus),
                           Field("securityParameters", &R::SecurityParameters));
  }
};

}  // namespace updagent::tq_enrollment_sync::apienrolment
