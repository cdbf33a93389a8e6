// Standard Base64 (RFC 4648 alphabet with '=' fill), strict on reading.
#pragma once

#include <string>
#include <string_view>

#include "updagent/error.h"

namespace updagent::encrypter {

std::string Base64Encode(std::string_view bytes);
// Fails with "illegal base64 data at input byte N" on a bad character, bad fill or length.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace updagent::encrypter
