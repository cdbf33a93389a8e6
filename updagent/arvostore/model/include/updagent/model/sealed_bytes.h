// Byte strings that records carry sealed: plain bytes in memory, the Base64 text
// of the AES-GCM seal (under the type's key kind) in JSON. An empty value is
// written as "" and not sealed.
#pragma once

#include <string>

#include "updagent/encrypter/key_type.h"

namespace updagent::model {

template <encrypter::EncKeyType Kind>
struct SealedBytes {
  static constexpr encrypter::EncKeyType kKind = Kind;
  std::string value;  // the plain bytes

  bool empty() const { return value.empty(); }
  friend bool operator==(const SealedBytes&, const SealedBytes&) = default;
};

using DiKeyEncByteSlice = SealedBytes<encrypter::DistributionKey>;
using StKeyEncByteSlice = SealedBytes<encrypter::StationKey>;
using DataEncByteSlice = SealedBytes<encrypter::DataKey>;

}  // namespace updagent::model
