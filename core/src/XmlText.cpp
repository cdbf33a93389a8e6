#include "XmlText.h"

#include "core/StringUtils.h"

namespace {

constexpr const char* replacementC = "\xEF\xBF\xBD";

bool isContinuation(unsigned char cA) { return (cA & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of an XML character at atA,
// or 0.
std::size_t xmlCharacterLength(const std::string& sA, std::size_t atA) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sA[atA + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (atA + length > sA.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  // U+FFFE and U+FFFF are no XML characters.
  if (lead == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;
  return length;
}

}  // namespace

namespace kqutl {

std::string xmlText(const std::string& textA) {
  std::string text;
  text.reserve(textA.size());
  for (std::size_t at = 0; at < textA.size();) {
    const std::size_t length = xmlCharacterLength(textA, at);
    if (length == 0) {
      text += replacementC;
      ++at;
    } else {
      text.append(textA, at, length);
      at += length;
    }
  }
  StringUtils::convertToXml(text);
  for (auto at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", at)) text.replace(at + 2, 1, "&gt;");
  return text;
}

}  // namespace kqutl
