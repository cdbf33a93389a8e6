// A handle's error state as code and text, for tests that compare both.
#pragma once

#include "CorvanaBridge.h"

#include <string>

namespace bridgeerror {

struct LastError {
  int code = 0;
  std::string text;
};

// The code and text cvbGetLastError gives for the handle; an absent text reads "".
inline LastError lastError(const void* handleA) {
  LastError error;
  const char* text = nullptr;
  cvbGetLastError(handleA, &error.code, &text);
  error.text = text != nullptr ? text : "";
  return error;
}

}  // namespace bridgeerror
