#include "updagent/neturl/url.h"

#include <cctype>

namespace updagent::neturl {
namespace {

Error ParseError(std::string_view text, const std::string& reason) {
  return Error("parse \"" + std::string(text) + "\": " + reason);
}

std::string Escape(std::string_view s, bool allowColon) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool keep = std::isalnum(c) || std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos ||
                (allowColon && c == ':');
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<std::string> Unescape(std::string_view s, std::string_view whole) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      return ParseError(whole, "invalid URL escape \"" + std::string(s.substr(i, 3)) + "\"");
    }
    out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// Splits "scheme:" off; empty when the text has no scheme.
std::string_view TakeScheme(std::string_view& rest) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (std::isalpha(static_cast<unsigned char>(c))) continue;
    if (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':' && i > 0) {
      std::string_view scheme = rest.substr(0, i);
      rest.remove_prefix(i + 1);
      return scheme;
    }
    break;
  }
  return {};
}

Error CheckHost(std::string_view host, std::string_view whole) {
  std::size_t colon = host.rfind(':');
  std::size_t bracket = host.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    std::string_view port = host.substr(colon + 1);
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) {
        return ParseError(whole, "invalid port \"" + std::string(host.substr(colon)) + "\" after host");
      }
    }
    host = host.substr(0, colon);
  }
  for (char c : host) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u == 0x7f || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '\\' ||
        c == '^' || c == '`') {
      return ParseError(whole, "invalid character \"" + std::string(1, c) + "\" in host name");
    }
  }
  return {};
}

}  // namespace

std::string Url::Hostname() const {
  std::size_t colon = Host.rfind(':');
  std::size_t bracket = Host.rfind(']');
  std::string name = colon != std::string::npos && (bracket == std::string::npos || colon > bracket) ? Host.substr(0, colon) : Host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return name;
}

std::string Url::Port() const {
  std::size_t colon = Host.rfind(':');
  std::size_t bracket = Host.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) return {};
  return Host.substr(colon + 1);
}

std::string Url::Redacted() const {
  Url copy = *this;
  copy.User.reset();
  return copy.String();
}

std::string Url::String() const {
  std::string out;
  if (!Scheme.empty()) out += Scheme + ":";
  if (!Scheme.empty() || !Host.empty() || User) {
    out += "//";
    if (User) {
      out += Escape(User->username, false);
      if (User->passwordSet) out += ":" + Escape(User->password, true);
      out += "@";
    }
    out += Host;
  }
  if (!Path.empty() && Path.front() != '/' && !Host.empty()) out += '/';
  out += Path;
  if (!RawQuery.empty()) out += "?" + RawQuery;
  if (!Fragment.empty()) out += "#" + Fragment;
  return out;
}

Result<Url> Parse(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return ParseError(text, "net/url: invalid control character in URL");
  }
  Url url;
  std::string_view rest = text;
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.Fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  std::string_view scheme = TakeScheme(rest);
  for (char c : scheme) url.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view info = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      UserInfo user;
      std::size_t colon = info.find(':');
      auto name = Unescape(info.substr(0, colon), text);
      if (!name.ok()) return name.error();
      user.username = *name;
      if (colon != std::string_view::npos) {
        auto password = Unescape(info.substr(colon + 1), text);
        if (!password.ok()) return password.error();
        user.password = *password;
        user.passwordSet = true;
      }
      url.User = user;
    }
    if (Error err = CheckHost(authority, text)) return err;
    url.Host = std::string(authority);
  } else if (!url.Scheme.empty() && rest.empty()) {
    return url;
  }
  auto path = Unescape(rest, text);
  if (!path.ok()) return path.error();
  url.Path = *path;
  return url;
}

}  // namespace updagent::neturl
