#include "DumpLines.h"

#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

void appendStart(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA) {
  outA += "      ";
  outA += nameA;
  std::size_t length = std::strlen(nameA);
  if (length < widthA) outA.append(widthA - length, ' ');
  outA += "= \"";
  outA += valueA;
  outA += '"';
}
}  // namespace

namespace wtidy::detail {

void appendAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA) {
  appendStart(outA, nameA, valueA, widthA);
  outA += '\n';
}

void appendLastAttribute(std::string& outA, const char* nameA, const std::string& valueA, std::size_t widthA,
                         const char* closerA) {
  appendStart(outA, nameA, valueA, widthA);
  outA += closerA;
}

namespace {

bool isXmlCharacter(char32_t codeA) {
  if (codeA < 0x20) return codeA == '\t' || codeA == '\n' || codeA == '\r';
  return codeA <= 0xD7FF || (codeA >= 0xE000 && codeA <= 0xFFFD) || (codeA >= 0x10000 && codeA <= 0x10FFFF);
}

// Decodes the UTF-8 sequence at atA; false for a malformed or overlong one.
bool nextCharacter(std::string_view bytesA, std::size_t& atA, char32_t& codeA) {
  const auto lead = static_cast<unsigned char>(bytesA[atA]);
  std::size_t length = lead < 0x80            ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || atA + length > bytesA.size()) return false;
  codeA = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytesA[atA + i]);
    if ((next & 0xC0) != 0x80) return false;
    codeA = (codeA << 6) | (next & 0x3F);
  }
  constexpr char32_t shortestC[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codeA < shortestC[length]) return false;
  atA += length;
  return true;
}

}  // namespace

bool isXmlText(std::string_view bytesA) {
  for (std::size_t at = 0; at < bytesA.size();) {
    char32_t code = 0;
    if (!nextCharacter(bytesA, at, code) || !isXmlCharacter(code)) return false;
  }
  return true;
}

std::string xmlAttributeValue(std::string_view textA) {
  static constexpr const char* replacementC = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(textA.size());
  for (std::size_t at = 0; at < textA.size();) {
    const std::size_t start = at;
    char32_t code = 0;
    if (!nextCharacter(textA, at, code) || !isXmlCharacter(code)) {
      out += replacementC;
      at = start + 1;
      continue;
    }
    switch (code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.append(textA, start, at - start);
    }
  }
  return out;
}

std::string hexText(std::string_view bytesA) {
  static constexpr char digitsC[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytesA.size());
  for (char c : bytesA) {
    out += digitsC[static_cast<unsigned char>(c) >> 4];
    out += digitsC[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace wtidy::detail
