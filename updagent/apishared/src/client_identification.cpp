#include "updagent/apishared/client_identification.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

namespace updagent::apishared {

std::string ClientIdentification::Header() const {
  return RegistrarId + "," + AgencyId + "," + StationId + "," + ClientVersion + "," + MachineCode;
}

bool ClientIdentification::IsValid() const {
  return !RegistrarId.empty() && !AgencyId.empty() && !StationId.empty() && !ClientVersion.empty() &&
         !MachineCode.empty();
}

std::string GetRequestId() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return "UNDEFINED";
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0x0f];
  }
  return id;
}

}  // namespace updagent::apishared
