// JSON coding of every record kind, through the JSON layer.
#include "sealed_codec.h"
#include "updagent/jsonencoder/jsonencoder.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"
#include "updagent/model/registration.h"
#include "updagent/model/station_data.h"
#include "updagent/model/station_key.h"

namespace updagent::model {

template <class Derived>
Error StoreRecord<Derived>::FromJson(std::string_view json) {
  Derived& self = static_cast<Derived&>(*this);
  Derived fresh = self.BlankCopy();
  if (auto error = jsonkit::Unmarshal(json, fresh)) return error;
  self = std::move(fresh);
  return {};
}

template <class Derived>
Result<std::string> StoreRecord<Derived>::ToJson() const {
  const Derived& self = static_cast<const Derived&>(*this);
  if constexpr (Derived::kEncoding == Encoding::kPlain) {
    return jsonencoder::Marshal(self);
  } else {
    return jsonkit::Marshal(self);
  }
}

template class StoreRecord<Registration>;
template class StoreRecord<RegistrationStatus>;
template class StoreRecord<StationKey>;
template class StoreRecord<UpdatedStationKey>;
template class StoreRecord<DataKey>;
template class StoreRecord<OperatorDetails>;
template class StoreRecord<PacketMetadata>;
template class StoreRecord<GpsInfo>;
template class StoreRecord<ScannerInfo>;
template class StoreRecord<LocalisationInfo>;
template class StoreRecord<PrintVarnalInfo>;
template class StoreRecord<EnrolmentInfo>;
template class StoreRecord<ChargesInfo>;
template class StoreRecord<StationSettingsInfo>;
template class StoreRecord<ChecksumInfo>;

std::string OperatorDetailsFilePath(std::string_view id) {
  return "operators/" + std::string(id) + "/syncdetails.json";
}

std::shared_ptr<PacketMetadata> NewPacketMetadata(std::string path) {
  return std::make_shared<PacketMetadata>(std::move(path), true);
}

std::shared_ptr<PacketMetadata> NewTempPacketMetadata() {
  return std::make_shared<PacketMetadata>(std::string(kTempPacketMetadataPath), false);
}

}  // namespace updagent::model
