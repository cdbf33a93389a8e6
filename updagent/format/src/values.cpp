// Text forms of the basic values: texts, whole numbers, fractions, flags.
#include <charconv>
#include <cmath>

#include "updagent/format/sprintf.h"

namespace updagent::format::detail {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string Hex(std::string_view bytes, bool upper) {
  std::string s;
  for (unsigned char c : bytes) {
    s += upper ? static_cast<char>(std::toupper(kHexDigits[c >> 4])) : kHexDigits[c >> 4];
    s += upper ? static_cast<char>(std::toupper(kHexDigits[c & 15])) : kHexDigits[c & 15];
  }
  return s;
}

// Pads a number: zeros go between the sign (or "0x") and the digits.
void AppendNumber(std::string& out, const Spec& spec, std::string_view prefix, std::string digits) {
  if (spec.precision >= 0 && digits.size() < static_cast<std::size_t>(spec.precision)) {
    digits.insert(0, spec.precision - digits.size(), '0');
  }
  std::size_t len = prefix.size() + digits.size();
  if (spec.zero && spec.precision < 0 && spec.width > 0 && len < static_cast<std::size_t>(spec.width)) {
    digits.insert(0, spec.width - len, '0');
  }
  std::string text(prefix);
  text += digits;
  AppendPadded(out, spec, text);
}

void AppendInteger(std::string& out, const Spec& spec, bool negative, std::uint64_t magnitude,
                   std::string_view valueText) {
  std::string prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  char buf[72];
  switch (spec.verb) {
    case 'd':
    case 'v':
      return AppendNumber(out, spec, prefix, std::to_string(magnitude));
    case 'x':
    case 'X':
    case 'o':
    case 'b': {
      int base = spec.verb == 'o' ? 8 : spec.verb == 'b' ? 2 : 16;
      auto end = std::to_chars(buf, buf + sizeof buf, magnitude, base).ptr;
      std::string digits(buf, end);
      if (spec.verb == 'X') for (char& c : digits) c = static_cast<char>(std::toupper(c));
      if (spec.sharp && base == 16) prefix += spec.verb == 'X' ? "0X" : "0x";
      if (spec.sharp && base == 8) prefix += "0";
      return AppendNumber(out, spec, prefix, digits);
    }
    case 'c':
      return AppendPadded(out, spec, std::string(1, static_cast<char>(magnitude)));
    default:
      return AppendBadVerb(out, spec, valueText);
  }
}

// Shortest round-trip digits, as %v prints them: exponent form below 1e-4 and from 1e6 on.
std::string ShortestG(double v, int bits) {
  char buf[64];
  auto sci = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
                        : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, sci.ptr);
  auto e = s.find('e');
  int exp = std::stoi(s.substr(e + 1));
  if (exp < -4 || exp >= 6) return s;
  auto fixed = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::fixed)
                          : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr);
}

}  // namespace

void AppendPadded(std::string& out, const Spec& spec, std::string_view text) {
  std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  // Width counts characters, not bytes.
  std::size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  std::size_t pad = chars < width ? width - chars : 0;
  if (!spec.minus) out.append(pad, ' ');
  out += text;
  if (spec.minus) out.append(pad, ' ');
}

void AppendText(std::string& out, const Spec& spec, std::string_view text) {
  switch (spec.verb) {
    case 'v':
    case 's': {
      if (spec.precision >= 0) {  // at most `precision` characters
        std::size_t n = 0, i = 0;
        for (; i < text.size(); ++i) {
          if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == static_cast<std::size_t>(spec.precision)) break;
        }
        text = text.substr(0, i);
      }
      return AppendPadded(out, spec, text);
    }
    case 'x':
    case 'X':
      return AppendPadded(out, spec, Hex(text, spec.verb == 'X'));
    case 'q': {
      std::string q = "\"";
      for (char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
      }
      return AppendPadded(out, spec, q + "\"");
    }
    default:
      return AppendBadVerb(out, spec, text);
  }
}

void AppendSigned(std::string& out, const Spec& spec, std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  AppendInteger(out, spec, value < 0, magnitude, std::to_string(value));
}

void AppendUnsigned(std::string& out, const Spec& spec, std::uint64_t value) {
  AppendInteger(out, spec, false, value, std::to_string(value));
}

void AppendFloat(std::string& out, const Spec& spec, double value, int bits) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value > 0 ? (spec.plus ? "+Inf" : "+Inf") : "-Inf";
  } else {
    char buf[512];
    int precision = spec.precision;
    switch (spec.verb) {
      case 'v':
      case 'g':
        if (precision < 0) {
          text = ShortestG(value, bits);
        } else {
          text.assign(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision).ptr);
        }
        break;
      case 'f':
      case 'F':
        text.assign(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                       precision < 0 ? 6 : precision).ptr);
        break;
      case 'e':
        text.assign(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                       precision < 0 ? 6 : precision).ptr);
        break;
      default:
        return AppendBadVerb(out, spec, ShortestG(value, bits));
    }
    if (text[0] != '-' && spec.plus) text.insert(0, "+");
    else if (text[0] != '-' && spec.space) text.insert(0, " ");
  }
  std::string sign;
  if (!text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ') && text != "+Inf") {
    sign = text.substr(0, 1);
    text.erase(0, 1);
  }
  Spec numeric = spec;
  numeric.precision = -1;
  if (!std::isfinite(value)) numeric.zero = false;
  AppendNumber(out, numeric, sign, text);
}

void AppendBool(std::string& out, const Spec& spec, bool value) {
  if (spec.verb == 'v' || spec.verb == 't') return AppendPadded(out, spec, value ? "true" : "false");
  AppendBadVerb(out, spec, value ? "true" : "false");
}

void AppendNil(std::string& out, const Spec& spec) {
  if (spec.verb == 'v') return AppendPadded(out, spec, "<nil>");
  AppendBadVerb(out, spec, "<nil>");
}

void AppendBadVerb(std::string& out, const Spec& spec, std::string_view valueText) {
  out += "%!";
  out += spec.verb;
  out += '(';
  out += valueText;
  out += ')';
}

}  // namespace updagent::format::detail
