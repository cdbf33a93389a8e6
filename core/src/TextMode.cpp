#include "TextMode.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqutl {

std::string toCrLf(const std::string& textA) {
  std::string out;
  out.reserve(textA.size() + textA.size() / 16);
  for (char c : textA) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string fromCrLf(const std::string& textA) {
  std::string out;
  out.reserve(textA.size());
  for (std::size_t i = 0; i < textA.size(); ++i) {
    if (!(textA[i] == '\r' && i + 1 < textA.size() && textA[i + 1] == '\n')) out.push_back(textA[i]);
  }
  return out;
}

}  // namespace kqutl
