// Records of the operator routes. Every key is the field's name; the operator's
// id travels in the query or as the key of the batch map, never in the record.
// Kept apart from the store's twin (updagent/model/): the client's keys in clear text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"

namespace updagent::api {

struct Location {
  std::string Latitude;
  std::string Longitude;
  std::string Altitude;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("Latitude", &Location::Latitude), Field("Longitude", &Location::Longitude),
                           Field("Altitude", &Location::Altitude));
  }
};

struct Station {
  std::string ID;
  std::string VillageTownCity;
  std::string SubDistrict;
  std::string District;
  std::string PostOffice;
  std::string State;
  std::string PinCode;

  static constexpr auto JsonFields() {
    using format::Field;
    using S = Station;
    return std::make_tuple(Field("ID", &S::ID), Field("VillageTownCity", &S::VillageTownCity),
                           Field("SubDistrict", &S::SubDistrict), Field("District", &S::District),
                           Field("PostOffice", &S::PostOffice), Field("State", &S::State),
                           Field("PinCode", &S::PinCode));
  }
};

struct Center {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Address;
  std::string AddressOther;

  static constexpr auto JsonFields() {
    using format::Field;
    using C = Center;
    return std::make_tuple(Field("ID", &C::ID), Field("Name", &C::Name), Field("Type", &C::Type),
                           Field("Address", &C::Address), Field("AddressOther", &C::AddressOther));
  }
};

struct OperatorDetails {
  std::string Name;
  std::string Mobile;
  std::string UID;
  std::string RegistrarName;
  std::string EnrolmentAgencyName;
  api::Location Location;
  api::Station Station;
  api::Center Center;
  std::string ClientType;
  std::string ClientVersion;
  std::string MachineCode;
  bool WhiteListedForBE = false;
  std::string CreatedBy;
  std::string CreatedDate;
  std::string LastUpdatedBy;
  std::string LastUpdatedDate;

  static constexpr auto JsonFields() {
    using format::Field;
    using O = OperatorDetails;
    return std::make_tuple(
        Field("Name", &O::Name), Field("Mobile", &O::Mobile), Field("UID", &O::UID),
        Field("RegistrarName", &O::RegistrarName), Field("EnrolmentAgencyName", &O::EnrolmentAgencyName),
        Field("Location", &O::Location), Field("Station", &O::Station), Field("Center", &O::Center),
        Field("ClientType", &O::ClientType), Field("ClientVersion", &O::ClientVersion),
        Field("MachineCode", &O::MachineCode), Field("WhiteListedForBE", &O::WhiteListedForBE),
        Field("CreatedBy", &O::CreatedBy), Field("CreatedDate", &O::CreatedDate),
        Field("LastUpdatedBy", &O::LastUpdatedBy), Field("LastUpdatedDate", &O::LastUpdatedDate));
  }
};

// Operator id to details; null for an id without a record.
using OperatorIDToDetailsMap = std::map<std::string, std::optional<OperatorDetails>>;

}  // namespace updagent::api
