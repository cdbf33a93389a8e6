// Small helpers shared by the face module's tests.
#pragma once

#include "core/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace facetest {

// The message of the kqxcp::Exception the action throws, "" for one without
// text, "(nothing thrown)" when it returns.
inline std::string thrownText(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "(nothing thrown)";
}

inline bool startsWith(const std::string& textA, const std::string& headA) { return textA.rfind(headA, 0) == 0; }

// Standard output of a shell command; "" when it fails.
inline std::string commandOutput(const std::string& commandA) {
  std::string out;
  FILE* pipe = popen(commandA.c_str(), "r");
  if (pipe == nullptr) return "";
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return pclose(pipe) == 0 ? out : "";
}

// Rounds of a fuzz loop: CVAFACE_FUZZ_CASES when set, else the default.
inline int fuzzCases(int defaultA) {
  const char* text = std::getenv("CVAFACE_FUZZ_CASES");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : defaultA;
}

}  // namespace facetest
