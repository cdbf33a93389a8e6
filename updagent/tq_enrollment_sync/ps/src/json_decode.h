// Decoding of packet files that come from outside: every failure of the JSON
// layer, exceptions of the parser included, is an error value.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "updagent/jsonkit/json.h"

namespace updagent::tq_enrollment_sync::ps {

template <class T>
Error DecodeJson(std::string_view bytes, T& record) {
  try {
    return jsonkit::Unmarshal(bytes, record);
  } catch (const std::exception& failure) {
    return Error(std::string("invalid JSON: ") + failure.what());
  }
}

}  // namespace updagent::tq_enrollment_sync::ps
