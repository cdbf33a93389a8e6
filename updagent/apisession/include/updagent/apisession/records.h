// Records of the station-key re-encryption call.
#pragma once

#include <string>
#include <tuple>

#include "updagent/apishared/records.h"
#include "updagent/format/record.h"

namespace updagent::apisession {

// Request to re-seal the station key for a coming client version; the keys
// are sealed values as standard Base64 text.
struct UpdateStationKey {
  std::string VersionToBe;
  std::string KeyVersion;
  std::string Key;
  std::string PreviousKeyVersion;
  std::string PreviousKey;

  static constexpr auto JsonFields() {
    using format::Field;
    using U = UpdateStationKey;
    return std::make_tuple(Field("versionToBe", &U::VersionToBe), Field("keyVersion", &U::KeyVersion),
                           Field("key", &U::Key), Field("previousKeyVersion", &U::PreviousKeyVersion),
                           Field("previousKey", &U::PreviousKey));
  }
};

struct UpdateStationKeyResponse {
  std::string ClientVersion;
  std::string KeyVersion;
  std::string Key;
  std::string PreviousKeyVersion;
  std::string PreviousKey;
  std::string Signature;

  static constexpr auto JsonFields() {
    using format::Field;
    using U = UpdateStationKeyResponse;
    return std::make_tuple(Field("clientVersion", &U::ClientVersion), Field("keyVersion", &U::KeyVersion),
                           Field("key", &U::Key), Field("previousKeyVersion", &U::PreviousKeyVersion),
                           Field("previousKey", &U::PreviousKey), Field("signature", &U::Signature));
  }
};

struct UpdateStationKeyErrorResponse {
  apishared::RespError Error;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("error", &UpdateStationKeyErrorResponse::Error));
  }
};

}  // namespace updagent::apisession
