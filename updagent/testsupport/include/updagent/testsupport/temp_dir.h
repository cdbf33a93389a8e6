// Temporary folders and small file helpers for the update service's tests,
// over the platform's shared test support.
#pragma once

#include <filesystem>
#include <string>

#include "platform/testsupport.h"

namespace updagent::testsupport {

class TempDir {
 public:
  std::string operator/(const std::string& name) const { return dir_.path(name); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  platform::testsupport::TempDir dir_;
};

inline std::string ReadAll(const std::string& path) { return platform::testsupport::readFile(path); }

inline void WriteAll(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  platform::testsupport::writeFile(path, text);
}

}  // namespace updagent::testsupport
