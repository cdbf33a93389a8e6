#include "core/Throw.h"

namespace kqxcp {
namespace {

std::string_view sourceStemOf(std::string_view fileA) {
  const auto name = fileA.find_last_of("/\\");
  const auto dot = fileA.rfind('.');
  if (dot != std::string_view::npos && (name == std::string_view::npos || dot > name)) return fileA.substr(0, dot);
  return fileA;
}

template <class E>
[[noreturn]] void throwAs(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                          const ErrorOrigin& originA, const std::source_location& whereA) {
  const std::string function(qualifiedName(whereA.function_name()));
  const std::string source(originA.sourceStem ? sourceStemOf(whereA.file_name()) : whereA.file_name());
  throw E(messageA.c_str(), originA.source != nullptr ? originA.source : source.c_str(),
          originA.line != 0 ? originA.line : whereA.line(),
          originA.function != nullptr ? originA.function : function.c_str(), revisionA, codeA);
}

}  // namespace

void throwError(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  throwAs<Exception>(messageA, revisionA, Exception::noCodeC, {}, whereA);
}

void throwError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                std::source_location whereA) {
  throwAs<Exception>(messageA, revisionA, Exception::noCodeC, originA, whereA);
}

void throwIOError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                  std::source_location whereA) {
  throwAs<IOException>(messageA, revisionA, Exception::noCodeC, originA, whereA);
}

void throwCodedError(const std::string& messageA, const char* revisionA, KQuint32 codeA, const ErrorOrigin& originA,
                     std::source_location whereA) {
  throwAs<Exception>(messageA, revisionA, codeA, originA, whereA);
}

void throwCodedIOError(const std::string& messageA, const char* revisionA, KQuint32 codeA, const ErrorOrigin& originA,
                       std::source_location whereA) {
  throwAs<IOException>(messageA, revisionA, codeA, originA, whereA);
}

}  // namespace kqxcp
