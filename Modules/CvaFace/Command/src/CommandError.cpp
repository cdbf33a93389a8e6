#include "Command/CommandError.h"

namespace kqcmd::detail {

void throwError(const std::string& messageA, const char* fileA, unsigned lineA, const char* functionA,
                const char* revisionA) {
  throw kqxcp::Exception(messageA.c_str(), fileA, lineA, functionA, revisionA, kqxcp::Exception::noCodeC);
}

std::string fullText(const kqxcp::Exception& exceptionA) {
  const char* text = exceptionA.getMessage();
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace kqcmd::detail
