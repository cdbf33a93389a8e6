// Error bodies that several server endpoints answer with.
#pragma once

#include <string>
#include <tuple>

#include "updagent/format/record.h"

namespace updagent::apishared {

struct RespError {
  std::string ShortName;
  std::string Description;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("shortName", &RespError::ShortName), Field("description", &RespError::Description));
  }
};

// The 422 body of the processing status calls (note the key "shortname").
struct ErrorResponse {
  std::string Shortname;
  std::string Message;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("shortname", &ErrorResponse::Shortname), Field("message", &ErrorResponse::Message));
  }
};

}  // namespace updagent::apishared
