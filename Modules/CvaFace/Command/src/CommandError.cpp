#include "Command/CommandError.h"

namespace kqcmd {
namespace detail {

std::string fullText(const kqxcp::Exception& exceptionA) {
  const char* text = exceptionA.getMessage();
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace detail
}  // namespace kqcmd
