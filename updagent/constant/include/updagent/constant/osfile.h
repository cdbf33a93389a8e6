// Whole-file reads and file status with the system's error texts in the
// form "open <path>: no such file or directory". Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>

#include "updagent/error.h"

namespace updagent::constant {

// The whole content of the file at `path`.
Result<std::string> ReadFile(const std::string& path);

// Short name of the error of a bounded read whose file is too large.
inline constexpr std::string_view ErrFileTooLarge = "ErrFileTooLarge";
// The whole content of the file at `path`, refused (ErrFileTooLarge) without being
// read when it holds more than `maxBytes`.
Result<std::string> ReadFile(const std::string& path, std::size_t maxBytes);

struct FileStatus {
  std::int64_t size = 0;
  std::chrono::system_clock::time_point modified;
  bool isDirectory = false;
};
Result<FileStatus> StatFile(const std::string& path);

// "<op> <path>: <system error text>" for the current errno value.
Error SystemError(std::string_view op, const std::string& path, int errnum);

}  // namespace updagent::constant
