#include "core/StringUtils.h"

#include "core/Exception.h"
#include "core/Throw.h"

#include <cstdlib>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Control characters other than line feed and tab are not printable. Bytes
// from 0x80 on are kept: on this platform they are parts of UTF-8 texts.
bool isReplaced(unsigned char cA) { return (cA < 0x20 && cA != '\n' && cA != '\t') || cA == 0x7F; }

void replaceAll(std::string& sA, const std::string& fromA, const std::string& toA) {
  for (std::size_t at = sA.find(fromA); at != std::string::npos; at = sA.find(fromA, at + toA.size())) {
    sA.replace(at, fromA.size(), toA);
  }
}

std::size_t lastSeparator(const std::string& sA) { return sA.find_last_of("/\\"); }

}  // namespace

namespace kqutl {

void StringUtils::removeFileExtension(std::string& sA) {
  const auto dot = sA.rfind('.');
  if (dot != std::string::npos) sA.erase(dot);
}

void StringUtils::StringReplace(std::string& sA, const std::string& fromA, const std::string& toA) {
  if (fromA.empty()) return;
  for (auto at = sA.find(fromA); at != std::string::npos; at = sA.find(fromA)) sA.replace(at, fromA.size(), toA);
}

void StringUtils::replaceNonStandardSeparators(std::string& sA) {
  for (char& c : sA) {
    if (c == '/') c = '\\';
  }
}

void StringUtils::replaceNonPrintableCharacters(std::string& sA) {
  for (char& c : sA) {
    if (isReplaced(static_cast<unsigned char>(c))) c = '#';
  }
}

void StringUtils::replaceNonPrintableCharacters(char* sA) {
  for (; sA != nullptr && *sA != '\0'; ++sA) {
    if (isReplaced(static_cast<unsigned char>(*sA))) *sA = '#';
  }
}

void StringUtils::convertToXml(std::string& sA) {
  replaceAll(sA, "&", "&amp;");
  replaceAll(sA, "<", "&lt;");
  replaceAll(sA, "\"", "&quot;");
}

void StringUtils::checkEnvironment(std::string& sA) {
  if (sA.empty()) kqxcp::throwError("StringUtils::checkEnvironment(...) : empty string", nullptr);
  sA = stripString(sA);
  if (sA.empty() || sA[0] != '$') return;
  const std::string name = sA.substr(1);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) {
    kqxcp::throwError("StringUtils::checkEnvironment(...)\nEnvironment variable not found : " + name, nullptr);
  }
  sA = stripString(value);
}

void StringUtils::removePath(std::string& sA) {
  const auto at = lastSeparator(sA);
  if (at != std::string::npos) sA.erase(0, at + 1);
}

std::string StringUtils::getPath(std::string& sA) {
  const auto at = lastSeparator(sA);
  return at == std::string::npos ? std::string() : sA.substr(0, at + 1);
}

}  // namespace kqutl
