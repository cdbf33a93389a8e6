// What a call threw: the framework exception's message without the
// "\nin function..." tail, or "no exception".
#pragma once

#include "core/Exception.h"

#include <functional>
#include <string>

namespace gallerytest {

inline std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    return text.substr(0, text.find("\nin "));
  }
  return "no exception";
}

}  // namespace gallerytest
