// Records of the station data routes, with the keys the enrolment client uses.
// Each has a twin in the store's model with the same fields in the same order.
// Kept apart from the store's twins: theirs are signed records at paths of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"

namespace updagent::api {

struct GpsInfo {
  float Latitude = 0;
  float Longitude = 0;
  float Altitude = 0;
  std::int32_t Speed = 0;
  std::int64_t CaptureTime = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = GpsInfo;
    return std::make_tuple(Field("latitude", &R::Latitude), Field("longitude", &R::Longitude),
                           Field("altitude", &R::Altitude), Field("speed", &R::Speed),
                           Field("captureTime", &R::CaptureTime));
  }
};

struct ScannerInfo {
  std::string LastScanner;
  std::string LastMode;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("last_scanner", &ScannerInfo::LastScanner),
                           Field("last_mode", &ScannerInfo::LastMode));
  }
};

struct LocalisationInfo {
  bool Localise = false;
  std::string Locale;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("application.localize", &LocalisationInfo::Localise),
                           Field("application.tlit.locale", &LocalisationInfo::Locale));
  }
};

struct PrintVarnalInfo {
  std::string SequenceNumber;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("sequenceNumber", &PrintVarnalInfo::SequenceNumber));
  }
};

struct EnrolmentInfo {
  std::string SequenceNumber;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("sequenceNumber", &EnrolmentInfo::SequenceNumber));
  }
};

struct StationSettingsInfo {
  bool IsFullBiometricExceptionAllowed = false;
  std::int32_t MaxUnuploadedPackets = 0;
  std::string FingerIrisAuthType;
  std::int32_t MaxPacketsPerDay = 0;
  std::string OsiFingerIrisAuthType;
  std::string GpsCaptureIntervalOffline;
  std::string GpsUpdateVerify;
  std::optional<std::vector<std::string>> BlacklistedOperatorIds;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = StationSettingsInfo;
    return std::make_tuple(Field("allow_full_be", &R::IsFullBiometricExceptionAllowed),
                           Field("max_unuploaded_packets", &R::MaxUnuploadedPackets),
                           Field("finger_iris_auth_type", &R::FingerIrisAuthType),
                           Field("max_packets_per_day", &R::MaxPacketsPerDay),
                           Field("finger_iris_auth_type_osi", &R::OsiFingerIrisAuthType),
                           Field("gps_capture_interval_offline", &R::GpsCaptureIntervalOffline),
                           Field("gps_update_verify", &R::GpsUpdateVerify),
                           Field("blacklisted_operator_ids", &R::BlacklistedOperatorIds));
  }
};

struct ChargesInfo {
  double GstToBeApplied = 0;
  std::optional<std::vector<std::string>> RegistrarConfigurationsForPaymentReceipt;
  double AmountChargedForNewEnrolment = 0;
  double AmountChargedForDemographicUpdate = 0;
  double AmountChargedForBiometricUpdate = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = ChargesInfo;
    return std::make_tuple(
        Field("gstToBeApplied", &R::GstToBeApplied),
        Field("registrarConfigurationsForPaymentReceipt", &R::RegistrarConfigurationsForPaymentReceipt),
        Field("amountChargedForNewEnrolment", &R::AmountChargedForNewEnrolment),
        Field("amountChargedForDemographicUpdate", &R::AmountChargedForDemographicUpdate),
        Field("amountChargedForBiometricUpdate", &R::AmountChargedForBiometricUpdate));
  }
};

struct ChecksumInfo {
  std::string LvsChecksum;
  std::string SyncNewChecksum;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("lvs_checkSum", &ChecksumInfo::LvsChecksum),
                           Field("sync_new_checkSum", &ChecksumInfo::SyncNewChecksum));
  }
};

}  // namespace updagent::api
