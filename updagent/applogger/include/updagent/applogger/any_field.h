// A log field holding any value that the JSON kit can write (records, lists,
// maps...). When the value cannot be encoded, the field becomes
// "<key>Error" with the encoding error's text. Pulls in the JSON kit: include
// it only in .cpp files.
#pragma once

#include <string>

#include "updagent/applogger/logger.h"
#include "updagent/jsonkit/json.h"

namespace updagent::applogger::field {

template <class T>
LogField Any(std::string key, const T& value) {
  auto json = jsonkit::MarshalPlain(value);
  if (!json.ok()) return String(key + "Error", json.error().Text());
  return Json(std::move(key), std::move(*json));
}

}  // namespace updagent::applogger::field
