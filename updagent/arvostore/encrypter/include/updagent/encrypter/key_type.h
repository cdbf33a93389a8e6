// Key kinds of the station store and the key names bound into every sealed value.
#pragma once

#include <string_view>

namespace updagent::encrypter {

// Names a key kind; any value other than the three constants means "no key".
using EncKeyType = int;
inline constexpr EncKeyType DistributionKey = 1;
inline constexpr EncKeyType StationKey = 2;
inline constexpr EncKeyType DataKey = 3;

// The additional authenticated data of a seal under `kind`: a fixed text per kind,
// shared with the central server, which re-seals station keys with the same names.
// Empty for an unknown kind.
std::string_view KeyName(EncKeyType kind);

}  // namespace updagent::encrypter
