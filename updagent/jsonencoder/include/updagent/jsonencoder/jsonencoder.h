// The plain encoding: compact JSON with "<", ">" and "&" left as they are and no
// line end after the closing brace. The server signs the re-sealed station key
// over exactly these bytes. Stateless: safe for concurrent use.
//
// Include only in .cpp files: it pulls in the JSON layer.
#pragma once

#include <string>

#include "updagent/jsonkit/json.h"

namespace updagent::jsonencoder {

template <class T>
Result<std::string> Marshal(const T& value) {
  auto text = jsonkit::MarshalPlain(value);
  if (!text.ok()) return text;
  while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) text->pop_back();
  return text;
}

}  // namespace updagent::jsonencoder
