// The request record of the packet metadata route. Fields marked "omit" are left
// out of the JSON when empty; records that may be null are optionals.
// Kept apart from the store's twin (updagent/model/): the client's keys in clear text.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/format/time.h"

namespace updagent::api {

struct StationDetails {
  std::string RegistrarId;
  std::string AgencyCode;
  std::string StationNo;
  std::string MachineCode;
  std::string RegistrationSequenceNumber;
  std::string ApplicationVersion;
  std::string ReleaseVersion;
  std::string ClientType;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = StationDetails;
    return std::make_tuple(Field("registrarId", &R::RegistrarId, kOmitEmpty),
                           Field("agencyCode", &R::AgencyCode, kOmitEmpty),
                           Field("stationNo", &R::StationNo, kOmitEmpty),
                           Field("machineCode", &R::MachineCode, kOmitEmpty),
                           Field("registrationSequenceNumber", &R::RegistrationSequenceNumber, kOmitEmpty),
                           Field("applicationVersion", &R::ApplicationVersion, kOmitEmpty),
                           Field("releaseVersion", &R::ReleaseVersion, kOmitEmpty),
                           Field("clientType", &R::ClientType, kOmitEmpty));
  }
};

struct Session {
  std::string OperatorId;
  std::string SessionId;
  std::string Latitude;
  std::string Longitude;
  std::string Altitude;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = Session;
    return std::make_tuple(Field("operatorId", &R::OperatorId, kOmitEmpty),
                           Field("sessionId", &R::SessionId, kOmitEmpty),
                           Field("latitude", &R::Latitude, kOmitEmpty),
                           Field("longitude", &R::Longitude, kOmitEmpty),
                           Field("altitude", &R::Altitude, kOmitEmpty));
  }
};

struct Enrolment {
  std::optional<std::string> Eid;  // required
  std::string AppointmentId;
  std::optional<std::string> EnrolmentType;
  std::string Mobile;
  std::string IsdCode;
  std::string EmailId;
  std::optional<format::Time> CreateTimestamp;
  std::string SupervisorId;
  std::string IntroducerId;
  std::string SequenceNo;
  std::string BiometricException;
  std::string LanguageCode;
  std::string PacketHash;
  std::string ResidentName;
  std::string NprNumber;
  bool IsNriEnrollment = false;
  bool IsBioMetricsMandatory = false;
  std::string Amount;
  std::string GstCharged;
  std::string TotalAmountCharged;
  std::string UpdatedBitValues;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = Enrolment;
    return std::make_tuple(
        Field("eid", &R::Eid), Field("appointmentId", &R::AppointmentId, kOmitEmpty),
        Field("enrolmentType", &R::EnrolmentType, kOmitEmpty), Field("mobile", &R::Mobile, kOmitEmpty),
        Field("isdCode", &R::IsdCode, kOmitEmpty), Field("emailId", &R::EmailId, kOmitEmpty),
        Field("createTimestamp", &R::CreateTimestamp, kOmitEmpty),
        Field("supervisorId", &R::SupervisorId, kOmitEmpty), Field("introducerId", &R::IntroducerId, kOmitEmpty),
        Field("sequenceNo", &R::SequenceNo, kOmitEmpty),
        Field("biometricException", &R::BiometricException, kOmitEmpty),
        Field("languageCode", &R::LanguageCode, kOmitEmpty), Field("packetHash", &R::PacketHash, kOmitEmpty),
        Field("residentName", &R::ResidentName, kOmitEmpty), Field("nprNumber", &R::NprNumber, kOmitEmpty),
        Field("isNriEnrollment", &R::IsNriEnrollment, kOmitEmpty),
        Field("isBioMetricsMandatory", &R::IsBioMetricsMandatory, kOmitEmpty),
        Field("amount", &R::Amount, kOmitEmpty), Field("gstCharged", &R::GstCharged, kOmitEmpty),
        Field("totalAmountCharged", &R::TotalAmountCharged, kOmitEmpty),
        Field("updatedBitValues", &R::UpdatedBitValues, kOmitEmpty));
  }
};

struct PktStatus {
  std::optional<std::string> Status;
  std::string Actor;
  std::string PacketSize;
  std::string LocationCode;
  std::optional<format::Time> Date;
  std::optional<std::string> PacketVerifyType;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = PktStatus;
    return std::make_tuple(Field("status", &R::Status, kOmitEmpty), Field("actor", &R::Actor, kOmitEmpty),
                           Field("packetSize", &R::PacketSize, kOmitEmpty),
                           Field("locationCode", &R::LocationCode, kOmitEmpty), Field("date", &R::Date, kOmitEmpty),
                           Field("packetVerifyType", &R::PacketVerifyType, kOmitEmpty));
  }
};

struct SecurityParameters {
  std::string Id;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("id", &SecurityParameters::Id, format::kOmitEmpty));
  }
};

struct Metadata {
  std::optional<StationDetails> Station;
  std::optional<api::Session> Session;
  std::optional<api::Enrolment> Enrolment;
  std::optional<api::PktStatus> PktStatus;
  std::optional<api::SecurityParameters> SecurityParameters;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = Metadata;
    return std::make_tuple(Field("station", &R::Station, kOmitEmpty), Field("session", &R::Session, kOmitEmpty),
                           Field("enrolment", &R::Enrolment), Field("pktStatus", &R::PktStatus, kOmitEmpty),
                           Field("securityParameters", &R::SecurityParameters, kOmitEmpty));
  }
};

struct MetadataEnvelope {
  std::string Version;  // not used
  std::string PacketSignature;
  std::string PacketSequenceSignature;
  std::optional<api::Metadata> Metadata;

  static constexpr auto JsonFields() {
    using format::Field;
    using format::kOmitEmpty;
    using R = MetadataEnvelope;
    return std::make_tuple(Field("version", &R::Version),
                           Field("packetSignature", &R::PacketSignature, kOmitEmpty),
                           Field("packetSequenceSignature", &R::PacketSequenceSignature, kOmitEmpty),
                           Field("metadata", &R::Metadata));
  }
};

}  // namespace updagent::api
