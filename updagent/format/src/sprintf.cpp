#include "updagent/format/sprintf.h"

namespace updagent::format {
namespace {

// Reads the flags, width and precision after a "%"; `pos` ends on the verb.
Spec ReadSpec(std::string_view f, std::size_t& pos) {
  Spec spec;
  for (; pos < f.size(); ++pos) {
    char c = f[pos];
    if (c == '-') spec.minus = true;
    else if (c == '+') spec.plus = true;
    else if (c == '#') spec.sharp = true;
    else if (c == ' ') spec.space = true;
    else if (c == '0') spec.zero = true;
    else break;
  }
  auto readNumber = [&](int& into) {
    while (pos < f.size() && f[pos] >= '0' && f[pos] <= '9') {
      into = (into < 0 ? 0 : into) * 10 + (f[pos] - '0');
      if (into > 1000000) into = 1000000;
      ++pos;
    }
  };
  readNumber(spec.width);
  if (pos < f.size() && f[pos] == '.') {
    ++pos;
    spec.precision = 0;
    readNumber(spec.precision);
  }
  if (spec.minus) spec.zero = false;
  return spec;
}

}  // namespace

std::string Vsprintf(std::string_view f, const Arg* args, std::size_t count) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < f.size(); ++pos) {
    if (f[pos] != '%') {
      out += f[pos];
      continue;
    }
    ++pos;
    Spec spec = ReadSpec(f, pos);
    if (pos >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = f[pos];
    if (spec.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= count) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    args[next++].Append(out, spec);
  }
  if (next < count) {
    out += "%!(EXTRA ";
    for (std::size_t i = next; i < count; ++i) {
      if (i > next) out += ", ";
      args[i].Append(out, Spec{});
    }
    out += ')';
  }
  return out;
}

}  // namespace updagent::format
