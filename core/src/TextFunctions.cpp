// Free text and number functions of kqutl.
#include "core/StringUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr const char* whiteSpaceC = " \t\n\v\f\r";
}  // namespace

namespace kqutl {

std::string stripString(const std::string& sA) {
  const auto first = sA.find_first_not_of(whiteSpaceC);
  if (first == std::string::npos) return {};
  const auto last = sA.find_last_not_of(whiteSpaceC);
  return sA.substr(first, last - first + 1);
}

void separateString(const std::string& textA, const std::string& sepA, std::vector<std::string>& outA) {
  std::size_t found = sepA.empty() ? std::string::npos : textA.find(sepA);
  if (found == std::string::npos) {
    outA.push_back(textA);
    return;
  }
  std::size_t start = 0;
  while (found != std::string::npos) {
    outA.push_back(stripString(textA.substr(start, found - start)));
    start = found + sepA.size();
    found = textA.find(sepA, start);
  }
  std::string last = stripString(textA.substr(start));
  if (!last.empty()) outA.push_back(last);
}

std::vector<std::string> separateString(const std::string& textA, const std::string& sepA) {
  std::vector<std::string> pieces;
  if (!textA.empty()) separateString(textA, sepA, pieces);
  return pieces;
}

char* itoa(int valueA, char* bufferA) {
  std::snprintf(bufferA, 12, "%d", valueA);
  return bufferA;
}

char* ultoa(unsigned long valueA, char* bufferA) {
  // Sized for 32-bit values, as on the original platform.
  std::snprintf(bufferA, 11, "%lu", valueA);
  return bufferA;
}

char* i64toa(KQint64 valueA, char* bufferA) {
  std::snprintf(bufferA, 21, "%lld", static_cast<long long>(valueA));
  return bufferA;
}

char* ui64toa(KQuint64 valueA, char* bufferA) {
  std::snprintf(bufferA, 21, "%llu", static_cast<unsigned long long>(valueA));
  return bufferA;
}

KQint64 atoi64(const char* sA) { return sA == nullptr ? 0 : std::strtoll(sA, nullptr, 10); }

KQint64 atoi64(std::string sA) { return atoi64(sA.c_str()); }

KQuint64 strtoui64(const char* sA) {
  if (sA == nullptr) return 0;
  while (*sA == ' ' || *sA == '\t' || *sA == '\f') ++sA;
  KQuint64 value = 0;
  for (; *sA != '\0'; ++sA) {
    if (*sA < '0' || *sA > '9') return 0;
    value = value * 10 + KQuint64(*sA - '0');
  }
  return value;
}

KQuint64 strtoui64(const std::string& sA) { return strtoui64(sA.c_str()); }

KQuint16 switchEndian2(KQuint16 valueA) { return __builtin_bswap16(valueA); }
KQuint32 switchEndian4(KQuint32 valueA) { return __builtin_bswap32(valueA); }
KQuint64 switchEndian8(KQuint64 valueA) { return __builtin_bswap64(valueA); }

int pixelRound(const double& xA) { return int(xA >= 0 ? xA + 0.5 : xA - 0.5); }

std::string remainingTimeToString(unsigned int secondsA) {
  const int d = int(secondsA / 86400), h = int(secondsA / 3600 % 24), m = int(secondsA / 60 % 60),
            s = int(secondsA % 60);
  char text[64];
  if (d > 0) {
    std::snprintf(text, sizeof text, "%i d %02i h %02i m %02i s", d, h, m, s);
  } else if (h > 0) {
    std::snprintf(text, sizeof text, "%02i h %02i m %02i s", h, m, s);
  } else if (m > 0) {
    std::snprintf(text, sizeof text, "%02i m %02i s", m, s);
  } else {
    std::snprintf(text, sizeof text, "%02i s", s);
  }
  return text;
}

}  // namespace kqutl
