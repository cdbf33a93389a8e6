// Records of the registration route. Every key is the field's name.
// Kept apart from the store's twin (updagent/model/): the client's keys in clear text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"

namespace updagent::api {

struct Id {
  std::string RegistrarId;
  std::string AgencyId;
  std::string StationId;
  std::int32_t SequenceNumber = 0;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("RegistrarId", &Id::RegistrarId), Field("AgencyId", &Id::AgencyId),
                           Field("StationId", &Id::StationId), Field("SequenceNumber", &Id::SequenceNumber));
  }
};

// Over the API every part travels as clear text.
struct MachineCode {
  std::string RegisteredValue;
  std::string Oem;
  std::string RegisteredMode;
  std::string PrimarySuffix;
  std::string SecondarySuffix;
  std::string SecondaryComponents;

  static constexpr auto JsonFields() {
    using format::Field;
    using M = MachineCode;
    return std::make_tuple(Field("RegisteredValue", &M::RegisteredValue), Field("Oem", &M::Oem),
                           Field("RegisteredMode", &M::RegisteredMode), Field("PrimarySuffix", &M::PrimarySuffix),
                           Field("SecondarySuffix", &M::SecondarySuffix),
                           Field("SecondaryComponents", &M::SecondaryComponents));
  }
};

struct RegistrationDetails {
  api::Id Id;
  std::string RegistrarName;
  std::string AgencyName;
  std::string CenterId;
  std::string CenterName;
  std::string TimeStamp;
  api::MachineCode MachineCode;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = RegistrationDetails;
    return std::make_tuple(Field("Id", &R::Id), Field("RegistrarName", &R::RegistrarName),
                           Field("AgencyName", &R::AgencyName), Field("CenterId", &R::CenterId),
                           Field("CenterName", &R::CenterName), Field("TimeStamp", &R::TimeStamp),
                           Field("MachineCode", &R::MachineCode));
  }
};

struct RegistrationStatusDetails {
  bool DeRegistrationInProgress = false;
  std::string DeRegistrationStartTime;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = RegistrationStatusDetails;
    return std::make_tuple(Field("DeRegistrationInProgress", &R::DeRegistrationInProgress),
                           Field("DeRegistrationStartTime", &R::DeRegistrationStartTime));
  }
};

struct Registration {
  std::optional<api::RegistrationDetails> RegistrationDetails;
  std::optional<api::RegistrationStatusDetails> RegistrationStatusDetails;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = Registration;
    return std::make_tuple(Field("RegistrationDetails", &R::RegistrationDetails),
                           Field("RegistrationStatusDetails", &R::RegistrationStatusDetails));
  }
};

}  // namespace updagent::api
