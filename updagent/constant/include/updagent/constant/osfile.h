// Whole-file reads and file status with the system's error texts in the
// form "open <path>: no such file or directory". Thread-safe.
#pragma once

#include <chrono>
#include <string>

#include "updagent/error.h"

namespace updagent::constant {

// The whole content of the file at `path`.
Result<std::string> ReadFile(const std::string& path);

struct FileStatus {
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
  bool isDirectory = false;
};
Result<FileStatus> StatFile(const std::string& path);

// "<op> <path>: <system error text>" for the current errno value.
Error SystemError(std::string_view op, const std::string& path, int errnum);

}  // namespace updagent::constant
