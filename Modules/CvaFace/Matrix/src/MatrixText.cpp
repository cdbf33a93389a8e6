#include "MatrixText.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>

namespace wtmtx::detail {

float parseFloat(const std::string& textA) {
  std::size_t i = textA.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0.0f;
  if (textA[i] == '+' && i + 1 < textA.size() && textA[i + 1] != '-') ++i;
  const char* first = textA.data() + i;
  const char* last = textA.data() + textA.size();
  float value = 0.0f;
  auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc::result_out_of_range) {
    // Beyond float: infinity or zero with the sign of the text.
    double wide = 0.0;
    std::from_chars(first, end, wide);
    return static_cast<float>(wide);
  }
  return error == std::errc() ? value : 0.0f;
}

bool parseUnsigned(const std::string& textA, unsigned& valueA) {
  std::size_t i = textA.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return false;
  auto [end, error] = std::from_chars(textA.data() + i, textA.data() + textA.size(), valueA);
  return error == std::errc();
}

template <class T>
void writeColumnDump(std::ostream& outA, const T* dataA, unsigned colsA, unsigned rowsA) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << colsA << ", " << rowsA << '\n';
  for (std::size_t y = 0; y < rowsA; ++y) {
    for (std::size_t x = 0; x < colsA; ++x) text << std::setw(15) << dataA[y * colsA + x] << ' ';
    text << '\n';
  }
  outA << text.str();
}

template void writeColumnDump<float>(std::ostream&, const float*, unsigned, unsigned);
template void writeColumnDump<double>(std::ostream&, const double*, unsigned, unsigned);

bool readLine(std::istream& inA, std::string& lineA) {
  if (!std::getline(inA, lineA)) {
    lineA.clear();
    return false;
  }
  if (!lineA.empty() && lineA.back() == '\r') lineA.pop_back();
  return true;
}

}  // namespace wtmtx::detail
