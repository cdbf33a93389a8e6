// Reading the small text files that hold the machine's facts.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::sysinfo {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& pathA);
// The first line without its line end and surrounding blanks; empty when unreadable.
std::string readLine(const std::filesystem::path& pathA);
// "name : value" lines (/proc/cpuinfo, /proc/meminfo), split into blocks at
// empty lines; names and values trimmed.
std::vector<std::map<std::string, std::string>> readColonBlocks(const std::string& textA);
// KEY=value lines of os-release; quotes removed and shell escapes resolved.
std::map<std::string, std::string> readAssignments(const std::string& textA);
std::string trimmed(const std::string& textA);

}  // namespace platform::sysinfo
