// The one way to throw a framework exception: a kqxcp::Exception (or
// kqxcp::IOException) with the source position and the qualified name of the
// throwing function, all from the compiler, the revision text the caller
// passes and an error code (0xFFFFFFFF, -1, unless the caller names one).
// A function name, source or line that callers and logs know and that the
// code does not have (a helper throwing on behalf of its caller) is given
// with ErrorOrigin; each such use says so where it is written.
#pragma once

#include "core/Exception.h"

#include <source_location>
#include <string>
#include <string_view>

namespace kqxcp {

// "ns::Class::function" of a compiler's function signature: the return type,
// the parameters, the qualifiers and a lambda's own part are dropped.
constexpr std::string_view qualifiedName(std::string_view signatureA) {
  std::string_view name = signatureA;
  if (const auto with = name.find(" [with "); with != std::string_view::npos) name = name.substr(0, with);
  if (const auto lambda = name.find("::<lambda"); lambda != std::string_view::npos) name = name.substr(0, lambda);
  if (const auto close = name.rfind(')'); close != std::string_view::npos) {
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
      if (name[i] == ')') ++depth;
      if (name[i] == '(' && --depth == 0) {
        name = name.substr(0, i);
        break;
      }
    }
  }
  int depth = 0;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '>') ++depth;
    if (name[i] == '<') --depth;
    if (name[i] == ' ' && depth == 0) return name.substr(i + 1);
  }
  return name;
}

// What a thrown exception says about where it comes from: the compiler's
// function, source and line unless a known one replaces them.
struct ErrorOrigin {
  const char* function = nullptr;  // replaces the compiler's qualified name
  const char* source = nullptr;    // replaces the compiler's file name
  unsigned line = 0;               // replaces the compiler's line (0: keep)
  bool sourceStem = false;         // the compiler's file name without its extension
};

// The name callers and logs know for the operation a throw serves, in place
// of the compiler's (a helper throwing for its caller, a name fixed without
// its namespace). Every override is written with it, so it can be found.
constexpr ErrorOrigin knownAs(const char* functionA) { return {.function = functionA}; }

// REQUIRES: revisionA null or a text that lives as long as the program.
[[noreturn]] void throwError(const std::string& messageA, const char* revisionA,
                             std::source_location whereA = std::source_location::current());
[[noreturn]] void throwError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                             std::source_location whereA = std::source_location::current());
[[noreturn]] void throwIOError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA = {},
                               std::source_location whereA = std::source_location::current());
// With an error code callers test.
[[noreturn]] void throwCodedError(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                                  const ErrorOrigin& originA = {},
                                  std::source_location whereA = std::source_location::current());
[[noreturn]] void throwCodedIOError(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                                    const ErrorOrigin& originA = {},
                                    std::source_location whereA = std::source_location::current());

}  // namespace kqxcp
