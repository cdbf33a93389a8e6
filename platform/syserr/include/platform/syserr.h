// System error values of the platform layers.
//
// The callers above the platform layers report Windows' error numbers and
// texts (1060 "The specified service does not exist as an installed
// service.", 126 "The specified module could not be found.", ...). A SysError
// carries such a number and its text; failures of Linux calls are mapped to
// the nearest Windows number and keep what failed and the system's own text.
// Values are plain data, safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Windows error numbers that the platform layers report.
enum WinError : std::uint32_t {
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorNotEnoughMemory = 8,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorAlreadyExists = 183,
  kErrorInvalidServiceControl = 1052,
  kErrorServiceRequestTimeout = 1053,
  kErrorServiceAlreadyRunning = 1056,
  kErrorServiceDoesNotExist = 1060,
  kErrorServiceCannotAcceptCtrl = 1061,
  kErrorServiceNotActive = 1062,
  kErrorFailedServiceControllerConnect = 1063,
  kErrorServiceSpecificError = 1066,
  kErrorProcessAborted = 1067,
  kErrorServiceMarkedForDelete = 1072,
  kErrorServiceExists = 1073,
  kErrorInternalError = 1359,
};

// The system text of a Windows error number ("" for numbers we never report).
std::string_view WinErrorText(std::uint32_t code);

class SysError {
 public:
  SysError() = default;  // no error
  SysError(std::uint32_t code, std::string text) : code_(code), text_(std::move(text)) {}
  // The error `code` with its system text.
  static SysError Win(std::uint32_t code);
  // A failed Linux call: the mapped number and "<what>: <strerror(err)>".
  static SysError FromErrno(int err, std::string_view what);

  explicit operator bool() const { return code_ != 0; }
  std::uint32_t Code() const { return code_; }
  const std::string& Text() const { return text_; }

 private:
  std::uint32_t code_ = 0;
  std::string text_;
};

// A value or a SysError.
template <class T>
class SysResult {
 public:
  SysResult(T value) : value_(std::move(value)) {}     // NOLINT(implicit)
  SysResult(SysError error) : error_(std::move(error)) {}  // NOLINT(implicit)

  bool ok() const { return !error_; }
  const SysError& error() const { return error_; }
  // REQUIRES: ok()
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  SysError error_;
};

}  // namespace platform
