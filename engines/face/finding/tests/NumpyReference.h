// Runs a reference script with Debian's python3 and numpy, exchanging raw
// little-endian files in a temporary folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/testsupport.h"

namespace Calder::testing {

class NumpyReference {
 public:
  // `script`: the path of the reference script.
  explicit NumpyReference(std::string script) : script_(std::move(script)) {}

  // False, with the reason, when /usr/bin/python3 with numpy is missing.
  static bool Available(std::string& reason);

  // Writes a raw file into the exchange folder.
  template <typename T>
  void Write(const std::string& name, const std::vector<T>& values) const {
    WriteBytes(name, values.data(), values.size() * sizeof(T));
  }
  // Reads a raw file the script wrote; empty when missing.
  template <typename T>
  std::vector<T> Read(const std::string& name) const {
    const std::string bytes = platform::testsupport::readFile(folder_.path(name));
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
  }

  // Runs `<script> <command> <folder> <arguments...>`; true on exit 0.
  bool Run(const std::string& command, const std::vector<std::string>& arguments = {}) const;

 private:
  void WriteBytes(const std::string& name, const void* data, size_t size) const;
  std::string script_;
  platform::testsupport::TempDir folder_;
};

}  // namespace Calder::testing
