#include "core/Throw.h"

namespace kqxcp {
namespace {

template <class E>
[[noreturn]] void throwAs(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                          const std::source_location& whereA) {
  const std::string function(qualifiedName(whereA.function_name()));
  throw E(messageA.c_str(), originA.source != nullptr ? originA.source : whereA.file_name(),
          originA.line != 0 ? originA.line : whereA.line(),
          originA.function != nullptr ? originA.function : function.c_str(), revisionA, Exception::noCodeC);
}

}  // namespace

void throwError(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  throwAs<Exception>(messageA, revisionA, {}, whereA);
}

void throwError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                std::source_location whereA) {
  throwAs<Exception>(messageA, revisionA, originA, whereA);
}

void throwIOError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                  std::source_location whereA) {
  throwAs<IOException>(messageA, revisionA, originA, whereA);
}

}  // namespace kqxcp
