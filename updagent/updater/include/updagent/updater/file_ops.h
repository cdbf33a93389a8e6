// Small whole-file operations of the updater.
#pragma once

#include <string>

#include "updagent/error.h"

namespace updagent::updater {

Result<std::string> readFile(const std::string& path);
// Creates or replaces the file with `text`, flushed to disk before it returns.
Error writeFile(const std::string& path, const std::string& text);
// Removes the path with anything under it; failures are ignored.
void removeFile(const std::string& path);

}  // namespace updagent::updater
