// The sealed metadata of an enrolment packet, at "/packets-auto/<eid>/metadata.json"
// or, while the enrolment client writes the packet, "/packets-auto/tmp/metadata.json".
// Kept apart from the route's twin (updagent/api/): the store's keys, sealed fields.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/format/time.h"
#include "updagent/model/sealed_bytes.h"
#include "updagent/model/store_record.h"

namespace updagent::model {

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
    using R = StationDetails;
    return std::make_tuple(Field("registrarId", &R::RegistrarId), Field("agencyCode", &R::AgencyCode),
                           Field("stationNo", &R::StationNo), Field("machineCode", &R::MachineCode),
                           Field("registrationSequenceNumber", &R::RegistrationSequenceNumber),
                           Field("applicationVersion", &R::ApplicationVersion),
                           Field("releaseVersion", &R::ReleaseVersion),
                           Field("clientType", &R::ClientType));
  }
};

struct Session {
  std::string OperatorId;
  std::string SessionId;
  std::string Latitude;
  std::string Altitude;
  std::string Longitude;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = Session;
    return std::make_tuple(Field("operatorId", &R::OperatorId), Field("sessionId", &R::SessionId),
                           Field("latitude", &R::Latitude), Field("altitude", &R::Altitude),
                           Field("longitude", &R::Longitude));
  }
};

struct Enrollment {
  std::string Eid;
  std::string AppointmentId;
  std::string EnrollmentType;
  DataEncByteSlice Mobile;
  DataEncByteSlice IsdCode;
  DataEncByteSlice EmailId;
  std::optional<format::Time> CreateTimestamp;
  DataEncByteSlice SuperVisorId;
  DataEncByteSlice IntroducerId;
  std::string SequenceNo;
  std::string BiometricException;
  std::string LanguageCode;
  std::string PacketHash;
  DataEncByteSlice ResidentName;
  DataEncByteSlice NprNumber;
  bool IsNriEnrollment = false;
  bool IsBioMetricsMandatory = false;
  std::string Amount;
  std::string GstCharged;
  std::string TotalAmountCharged;
  std::string UpdatedBitValues;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = Enrollment;
    return std::make_tuple(
        Field("eid", &R::Eid), Field("appointmentId", &R::AppointmentId),
        Field("enrolmentType", &R::EnrollmentType), Field("mobile", &R::Mobile),
        Field("isdCode", &R::IsdCode), Field("emailId", &R::EmailId),
        Field("createTimestamp", &R::CreateTimestamp), Field("superVisorId", &R::SuperVisorId),
        Field("introducerId", &R::IntroducerId), Field("sequenceNo", &R::SequenceNo),
        Field("biometricException", &R::BiometricException),
        Field("languageCode", &R::LanguageCode), Field("packetHash", &R::PacketHash),
        Field("residentName", &R::ResidentName), Field("nprNumber", &R::NprNumber),
        Field("isNriEnrollment", &R::IsNriEnrollment),
        Field("isBioMetricsMandatory", &R::IsBioMetricsMandatory), Field("amount", &R::Amount),
        Field("gstCharged", &R::GstCharged), Field("totalAmountCharged", &R::TotalAmountCharged),
        Field("updatedBitValues", &R::UpdatedBitValues));
  }
};

struct PktStatus {
  std::string Status;
  std::string Actor;
  std::string PacketSize;
  std::string LocationCode;
  std::optional<format::Time> Date;
  std::string PacketVerifyType;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = PktStatus;
    return std::make_tuple(Field("status", &R::Status), Field("actor", &R::Actor),
                           Field("packetSize", &R::PacketSize),
                           Field("locationCode", &R::LocationCode), Field("date", &R::Date),
                           Field("packetVerifyType", &R::PacketVerifyType));
  }
};

struct SecurityParameters {
  std::string Id;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("id", &SecurityParameters::Id));
  }
};

struct Metadata {
  StationDetails Station;
  model::Session Session;
  model::Enrollment Enrollment;
  model::PktStatus PktStatus;
  model::SecurityParameters SecurityParameters;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = Metadata;
    return std::make_tuple(Field("station", &R::Station), Field("session", &R::Session),
                           Field("enrolment", &R::Enrollment), Field("pktStatus", &R::PktStatus),
                           Field("securityParameters", &R::SecurityParameters));
  }
};

inline constexpr std::string_view kTempPacketMetadataPath = "/packets-auto/tmp/metadata.json";

class PacketMetadata final : public StoreRecord<PacketMetadata> {
 public:
  static constexpr encrypter::EncKeyType kKeyType = encrypter::DataKey;
  static constexpr Encoding kEncoding = Encoding::kStandard;

  PacketMetadata() = default;
  PacketMetadata(std::string filePath, bool isCacheAble)
      : filePath_(std::move(filePath)), isCacheAble_(isCacheAble) {}

  std::optional<std::string> Version;
  std::string PacketSignature;
  std::string PacketSequenceSignature;
  model::Metadata Metadata;

  std::string Path() const override { return filePath_; }
  bool IsCacheAble() const override { return isCacheAble_; }
  // Decoding keeps the path and the cacheable flag.
  PacketMetadata BlankCopy() const { return PacketMetadata(filePath_, isCacheAble_); }

  static constexpr auto JsonFields() {
    using format::Field;
    using R = PacketMetadata;
    return std::make_tuple(Field("version", &R::Version),
                           Field("packetSignature", &R::PacketSignature),
                           Field("packetSequenceSignature", &R::PacketSequenceSignature),
                           Field("metadata", &R::Metadata));
  }

 private:
  std::string filePath_;
  bool isCacheAble_ = false;
};

// A cacheable record at `path`.
std::shared_ptr<PacketMetadata> NewPacketMetadata(std::string path);
// The record of the packet being written, at kTempPacketMetadataPath, never cached.
std::shared_ptr<PacketMetadata> NewTempPacketMetadata();

}  // namespace updagent::model
