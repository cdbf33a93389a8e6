// The station's registration and registration status records.
// Kept apart from the route's twin (updagent/api/): the store's keys, sealed fields.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/model/sealed_bytes.h"
#include "updagent/model/store_record.h"

namespace updagent::model {

struct Id {
  std::string RegistrarId;
  std::string AgencyId;
  std::string StationId;
  std::int32_t SequenceNumber = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("registrarId", &Id::RegistrarId), Field("agencyId", &Id::AgencyId),
                           Field("stationId", &Id::StationId),
                           Field("sequenceNumber", &Id::SequenceNumber));
  }
};

struct MachineCode {
  std::string RegisteredValue;
  std::string Oem;
  StKeyEncByteSlice RegisteredMode;
  StKeyEncByteSlice PrimarySuffix;
  StKeyEncByteSlice SecondarySuffix;
  StKeyEncByteSlice SecondaryComponents;

  static constexpr auto JsonFields() {
    using format::Field;
    using M = MachineCode;
    return std::make_tuple(Field("registeredValue", &M::RegisteredValue), Field("oem", &M::Oem),
                           Field("registeredMode", &M::RegisteredMode),
                           Field("primarySuffix", &M::PrimarySuffix),
                           Field("secondarySuffix", &M::SecondarySuffix),
                           Field("secondaryComponents", &M::SecondaryComponents));
  }
};

class Registration final : public StoreRecord<Registration> {
 public:
  static constexpr std::string_view kPath = "station/registration.json";
  static constexpr encrypter::EncKeyType kKeyType = encrypter::StationKey;
  static constexpr Encoding kEncoding = Encoding::kPlain;

  model::Id Id;
  std::string RegistrarName;
  std::string AgencyName;
  std::string CenterId;
  std::string CenterName;
  std::string TimeStamp;
  model::MachineCode MachineCode;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = Registration;
    return std::make_tuple(Field("id", &R::Id), Field("registrarName", &R::RegistrarName),
                           Field("agencyName", &R::AgencyName), Field("centerId", &R::CenterId),
                           Field("centerName", &R::CenterName), Field("timeStamp", &R::TimeStamp),
                           Field("machineCode", &R::MachineCode));
  }
};

class RegistrationStatus final : public StoreRecord<RegistrationStatus> {
 public:
  static constexpr std::string_view kPath = "station/registrationstatus.json";
  static constexpr encrypter::EncKeyType kKeyType = encrypter::StationKey;
  static constexpr Encoding kEncoding = Encoding::kPlain;

  bool DeRegistrationInProgress = false;
  std::string DeRegistrationStartTime;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = RegistrationStatus;
    return std::make_tuple(Field("deRegistrationInProgress", &R::DeRegistrationInProgress),
                           Field("deRegistrationStartTime", &R::DeRegistrationStartTime));
  }
};

}  // namespace updagent::model
