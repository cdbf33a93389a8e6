#include "updagent/jsonkit/encoder.h"

#include <charconv>
#include <cmath>

namespace updagent::jsonkit {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t Utf8Length(std::string_view s, std::size_t i, unsigned& code) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) n = 2, code = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, code = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, code = c & 0x07, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    code = (code << 6) | (cc & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void Encoder::Float(double value, int bits) {
  if (std::isnan(value) || std::isinf(value)) {
    Fail(Error(std::string("json: unsupported value: ") + (std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf")));
    out_ += "null";
    return;
  }
  char buf[64];
  double magnitude = std::fabs(value);
  bool exponent = magnitude != 0 && (bits == 32 ? (static_cast<float>(magnitude) < 1e-6f ||
                                                   static_cast<float>(magnitude) >= 1e21f)
                                                : (magnitude < 1e-6 || magnitude >= 1e21));
  auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  auto end = bits == 32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), format).ptr
                        : std::to_chars(buf, buf + sizeof buf, value, format).ptr;
  std::string text(buf, end);
  // "e-07" becomes "e-7", as the standard encoding writes it.
  std::size_t n = text.size();
  if (exponent && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
  out_ += text;
}

void Encoder::String(std::string_view s) {
  out_ += '"';
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        case '<':
        case '>':
        case '&':
          if (escaping_ == Escaping::kStandard) AppendUnicodeEscape(out_, c);
          else out_ += static_cast<char>(c);
          break;
        default:
          if (c < 0x20) AppendUnicodeEscape(out_, c);
          else out_ += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    unsigned code = 0;
    std::size_t n = Utf8Length(s, i, code);
    if (n == 0) {
      out_ += "\\ufffd";
      ++i;
    } else if (code == 0x2028 || code == 0x2029) {
      AppendUnicodeEscape(out_, code);
      i += n;
    } else {
      out_.append(s.substr(i, n));
      i += n;
    }
  }
  out_ += '"';
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n') clean += c;
  }
  if (clean.size() % 4 != 0) return Error("illegal base64 data: length " + std::to_string(clean.size()));
  std::string out;
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int pads = (clean[i + 3] == '=') + (clean[i + 2] == '=' && clean[i + 3] == '=');
    if (pads && i + 4 != clean.size()) return Error("illegal base64 data at input byte " + std::to_string(i));
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int d = k >= 4 - pads ? 0 : value(clean[i + k]);
      if (d < 0) return Error("illegal base64 data at input byte " + std::to_string(i + k));
      v = (v << 6) | static_cast<unsigned>(d);
    }
    out += static_cast<char>(v >> 16);
    if (pads < 2) out += static_cast<char>((v >> 8) & 0xFF);
    if (pads < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace updagent::jsonkit
