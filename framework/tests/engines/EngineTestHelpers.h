// Small helpers of the engine tests.
#pragma once

#include "core/Exception.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace enginetest {

using Bytes = std::vector<unsigned char>;

// The framework exception's message, or "(nothing thrown)".
inline std::string messageOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "(nothing thrown)";
}

inline Bytes randomBytes(size_t sizeA, unsigned seedA) {
  std::mt19937 random(seedA);
  Bytes bytes(sizeA);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

}  // namespace enginetest
