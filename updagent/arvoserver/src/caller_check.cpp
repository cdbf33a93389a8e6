#include "caller_check.h"

#include <algorithm>
#include <cctype>

#include "updagent/format/sprintf.h"

namespace updagent::arvoserver {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "localhost", "127.0.0.1" or "[::1]", with this port or none.
bool LoopbackHost(std::string_view host, int port) {
  const std::string lower = Lower(host);
  for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) {
    const std::string_view n(name);
    if (lower == n || lower == std::string(n) + ":" + std::to_string(port)) return true;
  }
  return false;
}

}  // namespace

std::optional<Refusal> CheckCaller(const CallerFacts& facts, int port, const std::vector<std::string>& allowedOrigins) {
  if (facts.version != "HTTP/1.1" && facts.version != "HTTP/1.0") {
    return Refusal{505, "HTTP version not supported: " + facts.version};
  }
  if (!facts.transferCodings.empty() &&
      (facts.transferCodings.size() != 1 || Lower(Trim(facts.transferCodings[0])) != "chunked")) {
    std::string codings;
    for (const auto& coding : facts.transferCodings) codings += (codings.empty() ? "" : ", ") + coding;
    return Refusal{501, "transfer coding not implemented: " + codings};
  }
  if (facts.hosts.size() > 1) return Refusal{400, "more than one Host header"};
  // A request without a Host (HTTP/1.0, a raw client) names no other host.
  if (facts.hosts.size() == 1 && !LoopbackHost(Trim(facts.hosts[0]), port)) {
    return Refusal{421, "host not served: " + facts.hosts[0]};
  }
  for (const auto& origin : facts.origins) {
    const std::string lower = Lower(Trim(origin));
    const bool allowed = std::any_of(allowedOrigins.begin(), allowedOrigins.end(),
                                     [&](const std::string& entry) { return Lower(Trim(entry)) == lower; });
    if (!allowed) return Refusal{403, "origin not allowed: " + origin};
  }
  // A body without a declared type is taken as JSON: the station's own
  // clients may send none, and a page's request without one carries an Origin.
  if (facts.hasBody && !facts.contentType.empty()) {
    const std::string_view type = Trim(std::string_view(facts.contentType).substr(0, facts.contentType.find(';')));
    if (Lower(type) != "application/json") {
      return Refusal{415, "a request body must be application/json, not \"" + facts.contentType + "\""};
    }
  }
  return std::nullopt;
}

std::optional<std::string> RefusalLog::Note(const std::string& peer, const std::string& what, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = peers_.find(peer);
  if (found != peers_.end() && now - found->second.logged < interval_) {
    ++found->second.since;
    return std::nullopt;
  }
  const std::size_t since = found == peers_.end() ? 0 : found->second.since;
  if (found == peers_.end()) {
    // A bounded table: peers whose interval has run are dropped first.
    if (peers_.size() >= kMaxPeers) {
      std::erase_if(peers_, [&](const auto& entry) { return now - entry.second.logged >= interval_; });
    }
    if (peers_.size() >= kMaxPeers) return std::nullopt;
    found = peers_.emplace(peer, Peer{}).first;
  }
  found->second = Peer{now, 0};
  std::string line = format::Sprintf("arvo server: refused a request from %v: %v", peer, what);
  if (since > 0) line += format::Sprintf(" (and %d more since the last such line)", since);
  return line;
}

}  // namespace updagent::arvoserver
