#include "finger6/Envelope6.h"

#include "finger7/Envelope.h"

namespace finger6 {

const std::uint8_t* OpenEnvelope6Any(std::span<const std::uint8_t> envelope, int* version, int* subVersion) {
  int v = 0;
  int sub = 0;
  const std::uint8_t* payload = finger7::FindFG6PayloadVersion(envelope, &v, &sub);
  if (version) *version = v;
  if (subVersion) *subVersion = sub;
  return payload;
}

const std::uint8_t* OpenEnvelope6(std::span<const std::uint8_t> envelope) {
  int sub = 0;
  const std::uint8_t* payload = OpenEnvelope6Any(envelope, nullptr, &sub);
  return payload && sub <= 3 ? payload : nullptr;
}

}  // namespace finger6
