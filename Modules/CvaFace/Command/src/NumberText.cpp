#include "Command/NumberText.h"

#include <climits>
#include <cstdlib>
#include <locale>
#include <locale.h>
#include <sstream>

namespace kqcmd::detail {
namespace {

locale_t classicLocale() {
  static const locale_t localeS = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return localeS;
}

template <class T>
std::string streamText(T valueA) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << valueA;
  return out.str();
}

}  // namespace

double leadingDouble(const std::string& textA) { return strtod_l(textA.c_str(), nullptr, classicLocale()); }

int leadingInt(const std::string& textA) {
  const long value = strtol_l(textA.c_str(), nullptr, 10, classicLocale());
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

std::string doubleText(double valueA) { return streamText(valueA); }
std::string floatText(float valueA) { return streamText(valueA); }

}  // namespace kqcmd::detail
