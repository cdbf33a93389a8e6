// An operator's details, kept per operator id under "operators/<id>/".
// Kept apart from the route's twin (updagent/api/): the store's keys, sealed fields.
#pragma once

#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/model/sealed_bytes.h"
#include "updagent/model/store_record.h"

namespace updagent::model {

struct OperatorLocation {
  std::string Latitude;
  std::string Longitude;
  std::string Altitude;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = OperatorLocation;
    return std::make_tuple(Field("latitude", &R::Latitude), Field("longitude", &R::Longitude),
                           Field("altitude", &R::Altitude));
  }
};

struct OperatorStation {
  std::string ID;
  std::string VillageTownCity;
  std::string SubDistrict;
  std::string District;
  std::string PostOffice;
  std::string State;
  std::string PinCode;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = OperatorStation;
    return std::make_tuple(Field("id", &R::ID), Field("villageTownCity", &R::VillageTownCity),
                           Field("subDistrict", &R::SubDistrict), Field("district", &R::District),
                           Field("postOffice", &R::PostOffice), Field("state", &R::State),
                           Field("pinCode", &R::PinCode));
  }
};

struct OperatorCenter {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string Address;
  std::string AddressOther;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = OperatorCenter;
    return std::make_tuple(Field("id", &R::ID), Field("name", &R::Name), Field("type", &R::Type),
                           Field("address", &R::Address), Field("addressOther", &R::AddressOther));
  }
};

// "operators/<id>/syncdetails.json".
std::string OperatorDetailsFilePath(std::string_view id);

class OperatorDetails final : public StoreRecord<OperatorDetails> {
 public:
  static constexpr encrypter::EncKeyType kKeyType = encrypter::DataKey;
  static constexpr Encoding kEncoding = Encoding::kStandard;

  std::string ID;
  DataEncByteSlice Name;
  DataEncByteSlice Mobile;
  DataEncByteSlice UID;
  std::string RegistrarName;
  std::string EnrolmentAgencyName;
  OperatorLocation Location;
  OperatorStation Station;
  OperatorCenter Center;
  std::string ClientType;
  std::string ClientVersion;
  std::string MachineCode;
  bool WhiteListedForBE = false;
  std::string CreatedBy;
  std::string CreatedDate;
  std::string LastUpdatedBy;
  std::string LastUpdatedDate;

  std::string Path() const override { return OperatorDetailsFilePath(ID); }

  static constexpr auto JsonFields() {
    using format::Field;
    using R = OperatorDetails;
    return std::make_tuple(
        Field("id", &R::ID), Field("name", &R::Name), Field("mobile", &R::Mobile),
        Field("uid", &R::UID), Field("registrarName", &R::RegistrarName),
        Field("enrolmentAgencyName", &R::EnrolmentAgencyName), Field("location", &R::Location),
        Field("station", &R::Station), Field("center", &R::Center),
        Field("clientType", &R::ClientType), Field("clientVersion", &R::ClientVersion),
        Field("machineCode", &R::MachineCode), Field("whiteListedForBE", &R::WhiteListedForBE),
        Field("createdBy", &R::CreatedBy), Field("createdDate", &R::CreatedDate),
        Field("lastUpdatedBy", &R::LastUpdatedBy), Field("lastUpdatedDate", &R::LastUpdatedDate));
  }
};

}  // namespace updagent::model
