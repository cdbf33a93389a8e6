// Answer records of the network status and upload activity routes. Every key is
// the field's name.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "updagent/format/record.h"

namespace updagent::api {

struct NwStatus {
  bool Online = false;
  std::string LastUpdatedTime;  // RFC 3339 to the second; empty when unknown

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("Online", &NwStatus::Online), Field("LastUpdatedTime", &NwStatus::LastUpdatedTime));
  }
};

struct PingResponse {
  api::NwStatus NwStatus;

  static constexpr auto JsonFields() { return std::make_tuple(format::Field("NwStatus", &PingResponse::NwStatus)); }
};

struct UploadActivity {
  std::int32_t PendingUploadCount = 0;
  std::int32_t PendingUploadCountForToday = 0;
  std::string LastUploadedPacketEid;
  std::string LastUploadedPacketTime;
  std::string OldestUnUploadedPacketEid;

  static constexpr auto JsonFields() {
    using format::Field;
    using U = UploadActivity;
    return std::make_tuple(Field("PendingUploadCount", &U::PendingUploadCount),
                           Field("PendingUploadCountForToday", &U::PendingUploadCountForToday),
                           Field("LastUploadedPacketEid", &U::LastUploadedPacketEid),
                           Field("LastUploadedPacketTime", &U::LastUploadedPacketTime),
                           Field("OldestUnUploadedPacketEid", &U::OldestUnUploadedPacketEid));
  }
};

struct UploadActivityResponse {
  api::UploadActivity UploadActivity;

  static constexpr auto JsonFields() {
    return std::make_tuple(format::Field("UploadActivity", &UploadActivityResponse::UploadActivity));
  }
};

}  // namespace updagent::api
