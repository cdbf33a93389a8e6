// Loads a shared library by path and looks up its exports, reporting failures with
// the Windows error numbers the launcher logs (126 module not found, 127 procedure
// not found) and the system's message. Owns the loaded library; not copyable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace launcher {

struct LoadError {
  std::uint32_t code = 0;
  std::string message;
};

class SharedLibrary {
 public:
  static std::variant<SharedLibrary, LoadError> open(const std::filesystem::path& path);

  SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  SharedLibrary& operator=(SharedLibrary&&) = delete;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  std::variant<void*, LoadError> symbol(const char* name) const;

  // Leaves the library loaded for the rest of the process (a Java runtime cannot be
  // unloaded once it has run).
  void keepLoaded() { handle_ = nullptr; }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace launcher
