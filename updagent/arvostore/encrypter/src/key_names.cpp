#include "updagent/encrypter/key_type.h"

namespace updagent::encrypter {

// Fixed once for every party that seals or opens station store values; changing
// any of them strands every stored file and every key the server re-seals.
std::string_view KeyName(EncKeyType kind) {
  switch (kind) {
    case DistributionKey: return "arvo.distribution-key";
    case StationKey: return "arvo.station-key";
    case DataKey: return "arvo.data-key";
    default: return {};
  }
}

}  // namespace updagent::encrypter
