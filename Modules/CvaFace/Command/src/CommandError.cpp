#include "Command/CommandError.h"

namespace kqcmd {
namespace {

template <class E>
[[noreturn]] void throwAs(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                          const std::source_location& whereA) {
  const std::string function(qualifiedName(whereA.function_name()));
  throw E(messageA.c_str(), originA.source != nullptr ? originA.source : whereA.file_name(),
          originA.line != 0 ? originA.line : whereA.line(),
          originA.function != nullptr ? originA.function : function.c_str(), revisionA, kqxcp::Exception::noCodeC);
}

}  // namespace

void throwError(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  throwAs<kqxcp::Exception>(messageA, revisionA, {}, whereA);
}

void throwError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                std::source_location whereA) {
  throwAs<kqxcp::Exception>(messageA, revisionA, originA, whereA);
}

void throwIOError(const std::string& messageA, const char* revisionA, const ErrorOrigin& originA,
                  std::source_location whereA) {
  throwAs<kqxcp::IOException>(messageA, revisionA, originA, whereA);
}

namespace detail {

std::string fullText(const kqxcp::Exception& exceptionA) {
  const char* text = exceptionA.getMessage();
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace detail
}  // namespace kqcmd
