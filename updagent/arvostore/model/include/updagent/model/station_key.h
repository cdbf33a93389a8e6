// The station key (sealed under the distribution key), its re-sealed successor
// from the server, and the data key (sealed under the station key).
#pragma once

#include <string>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/model/sealed_bytes.h"
#include "updagent/model/store_record.h"

namespace updagent::model {

// Where a new station key waits, as a StationKey record, while a registration
// re-signs the station's records with it.
inline constexpr std::string_view kPendingStationKeyPath = "station/key-pending.json";

class StationKey final : public StoreRecord<StationKey> {
 public:
  static constexpr std::string_view kPath = "station/key.json";
  static constexpr encrypter::EncKeyType kKeyType = encrypter::DistributionKey;
  static constexpr Encoding kEncoding = Encoding::kPlain;

  std::string ClientVersion;
  std::string KeyVersion;
  DiKeyEncByteSlice Key;
  std::string PreviousKeyVersion;
  DiKeyEncByteSlice PreviousKey;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = StationKey;
    return std::make_tuple(Field("clientVersion", &R::ClientVersion),
                           Field("keyVersion", &R::KeyVersion), Field("key", &R::Key),
                           Field("previousKeyVersion", &R::PreviousKeyVersion),
                           Field("previousKey", &R::PreviousKey));
  }
};

// The same keys and form as StationKey, but the key texts are kept as the server
// sent them (Base64 of keys sealed for the coming client version), so that the
// server's signature over this plain text holds.
class UpdatedStationKey final : public StoreRecord<UpdatedStationKey> {
 public:
  static constexpr std::string_view kPath = "station/key-updated.json";
  static constexpr encrypter::EncKeyType kKeyType = encrypter::DistributionKey;
  static constexpr Encoding kEncoding = Encoding::kPlain;

  std::string ClientVersion;
  std::string KeyVersion;
  std::string Key;
  std::string PreviousKeyVersion;
  std::string PreviousKey;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = UpdatedStationKey;
    return std::make_tuple(Field("clientVersion", &R::ClientVersion),
                           Field("keyVersion", &R::KeyVersion), Field("key", &R::Key),
                           Field("previousKeyVersion", &R::PreviousKeyVersion),
                           Field("previousKey", &R::PreviousKey));
  }
};

class DataKey final : public StoreRecord<DataKey> {
 public:
  static constexpr std::string_view kPath = "station/datakey.json";
  static constexpr encrypter::EncKeyType kKeyType = encrypter::StationKey;
  static constexpr Encoding kEncoding = Encoding::kStandard;

  std::string StationKeyVersion;
  std::string KeyVersion;
  StKeyEncByteSlice Key;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = DataKey;
    return std::make_tuple(Field("stationKeyVersion", &R::StationKeyVersion),
                           Field("keyVersion", &R::KeyVersion), Field("key", &R::Key));
  }
};

}  // namespace updagent::model
