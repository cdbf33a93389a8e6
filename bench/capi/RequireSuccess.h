// The benchmarks' check of a C interface call: a failed call throws with the
// handle's last error.
#pragma once

#include "CorvanaBridge.h"

#include <stdexcept>
#include <string>

namespace capibench {

inline void require(bool okA, const void* handleA, const char* whatA) {
  if (okA) return;
  int code = 0;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  throw std::runtime_error(std::string(whatA) + ": " + std::to_string(code) + " " + (text ? text : ""));
}

}  // namespace capibench
