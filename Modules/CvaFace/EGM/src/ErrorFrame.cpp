/*
 * Builds and throws the library's exceptions from a message, a revision and a place. The public
 * functions differ only in exception type, error code and whether an origin is given; all of them
 * end in throwFrame.
 */
#include "ErrorFrame.h"

#include <string_view>

namespace kqegm {
namespace {

std::string sourceWithoutExtension(std::string_view fileA) {
  const auto name = fileA.find_last_of("/\\");
  const auto dot = fileA.rfind('.');
  // The dot must follow the last separator, otherwise it belongs to a folder: "EGM/src/Graph.cpp"
  // loses ".cpp", while "a.b/Graph" stays whole.
  if (dot != std::string_view::npos && (name == std::string_view::npos || dot > name)) fileA = fileA.substr(0, dot);
  return std::string(fileA);
}

template <class E>
[[noreturn]] void throwFrame(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                             const kqxcp::ErrorOrigin& originA, const std::source_location& whereA) {
  const std::string source = sourceWithoutExtension(whereA.file_name());
  const std::string function(kqxcp::qualifiedName(whereA.function_name()));
  // Each field of the origin overrides the compiler's value on its own; a null pointer or a line
  // of 0 means not given. An origin that names only a source therefore keeps the function and line
  // of whereA.
  throw E(messageA.c_str(), originA.source != nullptr ? originA.source : source.c_str(),
          originA.line != 0 ? originA.line : whereA.line(),
          originA.function != nullptr ? originA.function : function.c_str(), revisionA, codeA);
}

}  // namespace

void throwError(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  throwFrame<kqxcp::Exception>(messageA, revisionA, kqxcp::Exception::noCodeC, {}, whereA);
}

void throwError(const std::string& messageA, const char* revisionA, const kqxcp::ErrorOrigin& originA,
                std::source_location whereA) {
  throwFrame<kqxcp::Exception>(messageA, revisionA, kqxcp::Exception::noCodeC, originA, whereA);
}

void throwIOError(const std::string& messageA, const char* revisionA, const kqxcp::ErrorOrigin& originA,
                  std::source_location whereA) {
  throwFrame<kqxcp::IOException>(messageA, revisionA, kqxcp::Exception::noCodeC, originA, whereA);
}

void throwCodedIOError(const std::string& messageA, const char* revisionA, KQuint32 codeA,
                       const kqxcp::ErrorOrigin& originA, std::source_location whereA) {
  throwFrame<kqxcp::IOException>(messageA, revisionA, codeA, originA, whereA);
}

}  // namespace kqegm
