// The station's identity towards the server (header X-Client-Identification)
// and the per-request id (header X-Request-ID). Plain values and a stateless
// function: safe for concurrent use.
#pragma once

#include <string>

namespace updagent::apishared {

inline constexpr const char* kClientIdentificationHeader = "X-Client-Identification";
inline constexpr const char* kRequestIdHeader = "X-Request-Id";
inline constexpr const char* kPacketEidHeader = "X-Packet-Eid";

struct ClientIdentification {
  std::string RegistrarId;
  std::string AgencyId;
  std::string StationId;
  std::string ClientVersion;
  std::string MachineCode;

  // The five fields joined by commas, in declared order, nothing escaped.
  std::string Header() const;
  // None of the five is empty.
  bool IsValid() const;
};

// A random (version 4) UUID in canonical lower-case form, or "UNDEFINED" when
// the random source fails.
std::string GetRequestId();

}  // namespace updagent::apishared
