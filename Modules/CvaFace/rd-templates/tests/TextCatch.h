#pragma once

#include <functional>
#include <string>

// The text a numeric-template call throws, or "" when it throws nothing.
inline std::string thrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const char* text) {
    return text;
  }
  return "";
}
