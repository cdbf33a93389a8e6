#include <string_view>
#include <vector>

#include "updagent/apious/records.h"

namespace updagent::apious {
namespace {

// Lexical clean-up of a slash-separated path; "" becomes ".".
std::string CleanPath(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!rooted) kept.push_back(segment);
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) clean += '/';
    clean += kept[i];
  }
  return clean.empty() ? "." : clean;
}

}  // namespace

std::string JoinPath(std::string_view base, std::string_view element) {
  if (base.empty() && element.empty()) return "";
  if (base.empty()) return CleanPath(element);
  if (element.empty()) return CleanPath(base);
  return CleanPath(std::string(base) + "/" + std::string(element));
}

void Metadata::UpdateURLs(const neturl::Url& baseUrl) {
  neturl::Url url = baseUrl;
  url.Path = JoinPath(baseUrl.Path, IndexServerURL);
  IndexServerURL = url.String();
  url.Path = JoinPath(baseUrl.Path, ChunkServerURL);
  ChunkServerURL = url.String();
}

}  // namespace updagent::apious
