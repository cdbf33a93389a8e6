#include "FactFiles.h"

#include <fstream>
#include <sstream>

namespace platform::sysinfo {

std::string trimmed(const std::string& textA) {
  const auto first = textA.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return textA.substr(first, textA.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::string> readText(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string readLine(const std::filesystem::path& pathA) {
  const auto text = readText(pathA);
  if (!text) return {};
  return trimmed(text->substr(0, text->find('\n')));
}

std::vector<std::map<std::string, std::string>> readColonBlocks(const std::string& textA) {
  std::vector<std::map<std::string, std::string>> blocks(1);
  std::istringstream lines(textA);
  for (std::string line; std::getline(lines, line);) {
    if (trimmed(line).empty()) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    blocks.back()[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

namespace {

std::string unquoted(const std::string& valueA) {
  if (valueA.size() < 2 || (valueA.front() != '"' && valueA.front() != '\'') || valueA.back() != valueA.front()) {
    return valueA;
  }
  const std::string inner = valueA.substr(1, valueA.size() - 2);
  if (valueA.front() == '\'') return inner;
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
    out.push_back(inner[i]);
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> readAssignments(const std::string& textA) {
  std::map<std::string, std::string> values;
  std::istringstream lines(textA);
  for (std::string line; std::getline(lines, line);) {
    line = trimmed(line);
    const auto equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
    values[line.substr(0, equals)] = unquoted(line.substr(equals + 1));
  }
  return values;
}

}  // namespace platform::sysinfo
