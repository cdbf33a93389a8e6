#include "query.h"

namespace updagent::arvoserver {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      int low = high >= 0 ? HexValue(text[i + 2]) : -1;
      if (low < 0) return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> Query::Values(std::string_view key) const {
  std::vector<std::string> values;
  for (const auto& [k, v] : pairs) {
    if (k == key) values.push_back(v);
  }
  return values;
}

std::string Query::First(std::string_view key) const {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return {};
}

Query ParseQuery(std::string_view raw) {
  Query query;
  auto fail = [&](Error error) {
    if (!query.error) query.error = std::move(error);
  };
  while (!raw.empty()) {
    auto amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) {
      fail(Error("invalid semicolon separator in query"));
      continue;
    }
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = Unescape(pair.substr(0, eq));
    auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!key.ok()) {
      fail(key.error());
      continue;
    }
    if (!value.ok()) {
      fail(value.error());
      continue;
    }
    query.pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return query;
}

}  // namespace updagent::arvoserver
