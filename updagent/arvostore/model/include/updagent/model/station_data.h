// The eight small station-data records, signed under the station key. Their JSON
// keys are their field names.
// Kept apart from the routes' twins (updagent/api/): those are unsigned JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/format/record.h"
#include "updagent/model/store_record.h"

namespace updagent::model {

// Frame shared by the station-data records: station key, standard encoding.
template <class Derived>
class StationDataRecord : public StoreRecord<Derived> {
 public:
  static constexpr encrypter::EncKeyType kKeyType = encrypter::StationKey;
  static constexpr Encoding kEncoding = Encoding::kStandard;
};

class GpsInfo final : public StationDataRecord<GpsInfo> {
 public:
  static constexpr std::string_view kPath = "station/gps.json";
  float Latitude = 0;
  float Longitude = 0;
  float Altitude = 0;
  std::int32_t Speed = 0;
  std::int64_t CaptureTime = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = GpsInfo;
    return std::make_tuple(Field("Latitude", &R::Latitude), Field("Longitude", &R::Longitude),
                           Field("Altitude", &R::Altitude), Field("Speed", &R::Speed),
                           Field("CaptureTime", &R::CaptureTime));
  }
};

class ScannerInfo final : public StationDataRecord<ScannerInfo> {
 public:
  static constexpr std::string_view kPath = "station/scanner.json";
  std::string LastScanner;
  std::string LastMode;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("LastScanner", &ScannerInfo::LastScanner),
                           Field("LastMode", &ScannerInfo::LastMode));
  }
};

class LocalisationInfo final : public StationDataRecord<LocalisationInfo> {
 public:
  static constexpr std::string_view kPath = "station/localisation.json";
  bool Localise = false;
  std::string Locale;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("Localise", &LocalisationInfo::Localise),
                           Field("Locale", &LocalisationInfo::Locale));
  }
};

class PrintVarnalInfo final : public StationDataRecord<PrintVarnalInfo> {
 public:
  static constexpr std::string_view kPath = "station/printvarnel_sequence.json";
  std::string SequenceNumber;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("SequenceNumber", &PrintVarnalInfo::SequenceNumber));
  }
};

class EnrolmentInfo final : public StationDataRecord<EnrolmentInfo> {
 public:
  static constexpr std::string_view kPath = "station/enrolment_sequence.json";
  std::string SequenceNumber;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("SequenceNumber", &EnrolmentInfo::SequenceNumber));
  }
};

class ChargesInfo final : public StationDataRecord<ChargesInfo> {
 public:
  static constexpr std::string_view kPath = "station/charges.json";
  double GstToBeApplied = 0;
  std::optional<std::vector<std::string>> RegistrarConfigurationsForPaymentReceipt;
  double AmountChargedForNewEnrolment = 0;
  double AmountChargedForDemographicUpdate = 0;
  double AmountChargedForBiometricUpdate = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = ChargesInfo;
    return std::make_tuple(
        Field("GstToBeApplied", &R::GstToBeApplied),
        Field("RegistrarConfigurationsForPaymentReceipt", &R::RegistrarConfigurationsForPaymentReceipt),
        Field("AmountChargedForNewEnrolment", &R::AmountChargedForNewEnrolment),
        Field("AmountChargedForDemographicUpdate", &R::AmountChargedForDemographicUpdate),
        Field("AmountChargedForBiometricUpdate", &R::AmountChargedForBiometricUpdate));
  }
};

class StationSettingsInfo final : public StationDataRecord<StationSettingsInfo> {
 public:
  static constexpr std::string_view kPath = "station/station_settings.json";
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
    return std::make_tuple(
        Field("IsFullBiometricExceptionAllowed", &R::IsFullBiometricExceptionAllowed),
        Field("MaxUnuploadedPackets", &R::MaxUnuploadedPackets),
        Field("FingerIrisAuthType", &R::FingerIrisAuthType),
        Field("MaxPacketsPerDay", &R::MaxPacketsPerDay),
        Field("OsiFingerIrisAuthType", &R::OsiFingerIrisAuthType),
        Field("GpsCaptureIntervalOffline", &R::GpsCaptureIntervalOffline),
        Field("GpsUpdateVerify", &R::GpsUpdateVerify),
        Field("BlacklistedOperatorIds", &R::BlacklistedOperatorIds));
  }
};

class ChecksumInfo final : public StationDataRecord<ChecksumInfo> {
 public:
  static constexpr std::string_view kPath = "station/checksum.json";
  std::string LvsChecksum;
  std::string SyncNewChecksum;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("LvsChecksum", &ChecksumInfo::LvsChecksum),
                           Field("SyncNewChecksum", &ChecksumInfo::SyncNewChecksum));
  }
};

}  // namespace updagent::model
