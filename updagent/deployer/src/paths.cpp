#include "updagent/deployer/paths.h"

#include <algorithm>
#include <vector>

namespace updagent::deployer {

namespace {

// The separator sorts below every other byte: element-wise byte order.
unsigned OrderKey(char c) { return c == '/' ? 0u : static_cast<unsigned char>(c) + 1u; }

std::vector<std::string_view> Elements(std::string_view path) {
  std::vector<std::string_view> elements;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    elements.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return elements;
}

}  // namespace

bool PathLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return OrderKey(x) < OrderKey(y); });
}

std::string CleanArchivePath(std::string_view archivePath) {
  std::vector<std::string_view> kept;
  for (std::string_view element : Elements(archivePath)) {
    if (element.empty() || element == ".") continue;
    if (element == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(element);
  }
  std::string cleaned;
  for (std::string_view element : kept) {
    if (!cleaned.empty()) cleaned += '/';
    cleaned += element;
  }
  return cleaned;
}

bool IsSafeArchiveName(std::string_view archivePath) {
  if (archivePath.empty() || archivePath.front() == '/') return false;
  if (archivePath.find('\0') != std::string_view::npos) return false;
  for (std::string_view element : Elements(archivePath)) {
    if (element == "..") return false;
  }
  return !CleanArchivePath(archivePath).empty();
}

bool IsUnder(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace updagent::deployer
