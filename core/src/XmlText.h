// Text made fit for the character data and attribute values of an XML 1.0
// document, whatever bytes it holds.
#pragma once

#include <string>

namespace kqutl {

// textA escaped with StringUtils::convertToXml, every "]]>" written as
// "]]&gt;", and every byte that is not part of a well-formed UTF-8 sequence
// of a character XML allows (control characters but tab, line feed and
// carriage return; surrogates; U+FFFE and U+FFFF; overlong and cut-off
// sequences) replaced by U+FFFD.
std::string xmlText(const std::string& textA);

}  // namespace kqutl
