/*
 * Splits URL text into its parts, joins them again, and resolves a reference against a base.
 * Resolve parses the reference, takes from the base what the reference lacks, and runs a merged or
 * given path through removeDotSegments. An optional part that is present but empty stays distinct
 * from an absent one, so String can write its delimiter back.
 */
#include "url.h"

#include <cctype>
#include <string_view>

namespace updagent::desync {
namespace {

// Sets colon only on success; "1a:b" fails on its first character and "a/b:c" at the slash.
bool hasScheme(const std::string& text, size_t* colon) {
  size_t i = 0;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.')) {
    ++i;
  }
  if (i < text.size() && text[i] == ':') {
    *colon = i;
    return true;
  }
  return false;
}

void dropLastSegment(std::string& out) {
  size_t slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // For "/a/b/../c", out grows to "/a/b", the "/../" cuts it to "/a", and "/c" follows: "/a/c".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./") || in.starts_with("/./")) {
      // Two characters go, so "/./x" keeps the slash that starts its next segment.
      in.remove_prefix(2);
    } else if (in == "/.") {
      out += '/';
      in = {};
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      dropLastSegment(out);
    } else if (in == "/..") {
      dropLastSegment(out);
      out += '/';
      in = {};
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching from 1 keeps a leading slash with its segment and takes at least one character,
      // so the loop ends.
      size_t next = in.find('/', 1);
      size_t n = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, n));
      in.remove_prefix(n);
    }
  }
  return out;
}

// Splits "path?query#fragment" (the part after scheme and authority).
void splitTail(const std::string& tail, URL& u) {
  // The fragment goes first, since a '?' after '#' belongs to it: "p#a?b" has no query.
  size_t hash = tail.find('#');
  std::string rest = tail.substr(0, hash);
  if (hash != std::string::npos) u.fragment = tail.substr(hash + 1);
  size_t q = rest.find('?');
  u.path = rest.substr(0, q);
  if (q != std::string::npos) u.query = rest.substr(q + 1);
}

}  // namespace

URL URL::Parse(const std::string& text) {
  URL u;
  std::string rest = text;
  size_t colon = 0;
  if (hasScheme(text, &colon)) {
    u.scheme = text.substr(0, colon);
    for (char& c : u.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    rest = text.substr(colon + 1);
  }
  if (rest.starts_with("//")) {
    size_t end = rest.find_first_of("/?#", 2);
    u.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  splitTail(rest, u);
  return u;
}

std::string URL::String() const {
  std::string s;
  if (!scheme.empty()) s += scheme + ":";
  if (authority) s += "//" + *authority;
  s += path;
  if (query) s += "?" + *query;
  if (fragment) s += "#" + *fragment;
  return s;
}

URL URL::Resolve(const std::string& reference) const {
  URL ref = Parse(reference);
  URL t;
  if (!ref.scheme.empty()) {
    ref.path = removeDotSegments(ref.path);
    return ref;
  }
  t.scheme = scheme;
  t.fragment = ref.fragment;
  if (ref.authority) {
    t.authority = ref.authority;
    t.path = removeDotSegments(ref.path);
    t.query = ref.query;
    return t;
  }
  t.authority = authority;
  // An empty path keeps the base path as it is; "#x" keeps the base query too, while "?" replaces
  // it with an empty one.
  if (ref.path.empty()) {
    t.path = path;
    t.query = ref.query ? ref.query : query;
    return t;
  }
  if (ref.path.starts_with("/")) {
    t.path = removeDotSegments(ref.path);
  } else if (authority && path.empty()) {
    t.path = removeDotSegments("/" + ref.path);
  } else {
    size_t slash = path.rfind('/');
    // Base "/a/b" and reference "c" give "/a/c".
    std::string merged = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ref.path;
    t.path = removeDotSegments(merged);
  }
  t.query = ref.query;
  return t;
}

}  // namespace updagent::desync
