#include "statistics/RbfnParameterFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Longest number text accepted ("%.17g" needs at most 24 characters).
constexpr std::size_t kMaxTokenLength = 64;

class TokenReader {
 public:
  TokenReader(std::istream& in, const std::string& source) : in(in), source(source) {}

  // The next whitespace-separated token; empty at the end of the stream.
  std::string next() {
    std::string token;
    int c;
    while ((c = in.get()) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
      if (token.size() == kMaxTokenLength) fail("token longer than " + std::to_string(kMaxTokenLength) + " characters");
      token.push_back(char(c));
      c = in.get();
    }
    return token;
  }

  unsigned size(const char* what) {
    const std::string token = next();
    if (token.empty()) fail(std::string("missing ") + what);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    if (*end || errno || value < 0 || value > kMaxRbfnParameters)
      fail(std::string("bad ") + what + " '" + token + "'");
    return unsigned(value);
  }

  double number(std::size_t index, std::size_t count) {
    const std::string token = next();
    if (token.empty())
      fail("expected " + std::to_string(count) + " parameters, found " + std::to_string(index));
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (*end || !std::isfinite(value))
      fail("parameter " + std::to_string(index) + " is not a finite number: '" + token + "'");
    return value;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("RBFN parameter file " + source + ": " + what);
  }

 private:
  std::istream& in;
  const std::string& source;
};

}  // namespace

std::unique_ptr<RBFN> readRbfnParameters(std::istream& in, const std::string& source) {
  TokenReader reader(in, source);
  const unsigned d = reader.size("input count"), m = reader.size("output count"), k = reader.size("centre count");
  const std::uint64_t count = std::uint64_t(m) + std::uint64_t(m) * k + 2 * std::uint64_t(k) * d;
  if (count > kMaxRbfnParameters)
    reader.fail("declares " + std::to_string(count) + " parameters, more than " +
                std::to_string(kMaxRbfnParameters));
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = reader.number(i, count);
  if (!reader.next().empty()) reader.fail("text after the " + std::to_string(count) + " parameters");

  auto network = std::make_unique<RBFN>(d, m, k);
  Array<double> parameters;
  network->getParameters(parameters);
  std::copy(values.begin(), values.end(), parameters.begin());
  network->setParameters(parameters);
  return network;
}

void writeRbfnParameters(std::ostream& out, const RBFN& network) {
  out << network.numInputs() << ' ' << network.numOutputs() << ' ' << network.numCentres() << '\n';
  Array<double> parameters;
  network.getParameters(parameters);
  char text[40];
  for (double value : parameters) {
    std::snprintf(text, sizeof text, "%.17g\n", value);
    out << text;
  }
}
