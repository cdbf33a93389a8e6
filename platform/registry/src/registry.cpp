#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

namespace platform::registry {
namespace {

namespace fs = std::filesystem;

constexpr const char* kValueFile = "values.reg";
constexpr std::uintmax_t kMaxValueFileSize = 1 << 20;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool validPart(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
         part.find('\0') == std::string_view::npos;
}

// The entry of folder whose name equals part without regard to case.
std::optional<fs::path> findChild(const fs::path& folder, std::string_view part) {
  std::error_code ec;
  const fs::path exact = folder / std::string(part);
  if (fs::is_directory(exact, ec)) return exact;
  const std::string wanted = lower(part);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && lower(it->path().filename().string()) == wanted) return it->path();
  return std::nullopt;
}

std::optional<fs::path> walk(const fs::path& root, std::string_view rootKey, std::string_view path, bool make) {
  std::vector<std::string_view> parts{rootKey};
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('\\', at), path.size());
    parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  fs::path folder = root;
  for (std::string_view part : parts) {
    if (!validPart(part)) return std::nullopt;
    std::optional<fs::path> child = findChild(folder, part);
    if (!child) {
      std::error_code ec;
      if (!make || (fs::create_directory(folder / std::string(part), ec), ec)) return std::nullopt;
      child = folder / std::string(part);
    }
    folder = *child;
  }
  return folder;
}

struct Value {
  std::string name;  // as written
  std::string data;  // the text after '='
};

// The lines "name"=data of a value file, by lower-case name; a line of
// another form is left out.
std::map<std::string, Value> readValues(const fs::path& file) {
  std::map<std::string, Value> values;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxValueFileSize) return values;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || line[0] != '"') continue;
    const std::size_t close = line.find("\"=", 1);
    if (close == std::string::npos) continue;
    Value v{line.substr(1, close - 1), line.substr(close + 2)};
    values[lower(v.name)] = std::move(v);
  }
  return values;
}

}  // namespace

fs::path defaultRoot() {
  const char* root = std::getenv("REGISTRY_ROOT");
  return root && *root ? fs::path(root) : fs::path("/var/lib/station-registry");
}

std::optional<Key> Key::open(const fs::path& root, std::string_view rootKey, std::string_view path) {
  std::optional<fs::path> folder = walk(root, rootKey, path, false);
  return folder ? std::optional<Key>(Key(*folder)) : std::nullopt;
}

std::optional<Key> Key::create(const fs::path& root, std::string_view rootKey, std::string_view path) {
  std::optional<fs::path> folder = walk(root, rootKey, path, true);
  return folder ? std::optional<Key>(Key(*folder)) : std::nullopt;
}

std::optional<std::uint32_t> Key::queryDword(std::string_view name) const {
  const auto values = readValues(folder_ / kValueFile);
  const auto it = values.find(lower(name));
  if (it == values.end()) return std::nullopt;
  const std::string& data = it->second.data;
  if (data.size() != 14 || lower(data.substr(0, 6)) != "dword:") return std::nullopt;
  std::uint32_t value = 0;
  for (char c : data.substr(6)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value << 4 | std::uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return value;
}

bool Key::setDword(std::string_view name, std::uint32_t value) const {
  if (name.find('"') != std::string_view::npos || name.find('\n') != std::string_view::npos) return false;
  auto values = readValues(folder_ / kValueFile);
  char data[16];
  std::snprintf(data, sizeof data, "dword:%08x", value);
  const std::string key = lower(name);
  const auto it = values.find(key);
  values[key] = Value{it == values.end() ? std::string(name) : it->second.name, data};

  std::ostringstream text;
  for (const auto& [_, v] : values) text << '"' << v.name << "\"=" << v.data << '\n';
  const fs::path file = folder_ / kValueFile;
  const fs::path temporary = folder_ / (std::string(kValueFile) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  return !ec;
}

}  // namespace platform::registry
