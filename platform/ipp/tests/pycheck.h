// Hands seeded inputs and our outputs to a python3 (numpy/scipy) script that
// recomputes the results and compares them. Arrays are stored as .npy files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testsupport.h"

namespace platform::ipp::testing {

class PyCheck {
 public:
  // Saves `data` as `<name>.npy` with the given shape (row-major).
  template <class T>
  void Save(const std::string& name, const std::vector<T>& data, std::vector<int> shape);
  template <class T>
  void Save(const std::string& name, const T* data, std::vector<int> shape);
  // Saves a scalar or small list of numbers as `<name>.npy` (float64).
  void SaveScalars(const std::string& name, const std::vector<double>& values);

  // The path of a file in the folder the script reads.
  std::string PathOf(const std::string& name) const { return dir_.path(name); }

  // Runs tests/<script> on the folder; returns its output, sets `ok` from its exit code.
  std::string Run(const std::string& script, bool& ok) const;

  // False (with a reason) when python3 with numpy and scipy is missing.
  static bool Available(std::string& reason);

 private:
  void SaveRaw(const std::string& name, const char* dtype, const void* data, std::size_t bytes,
               const std::vector<int>& shape);
  platform::testsupport::TempDir dir_;
};

// Fixed-seed random test data.
std::vector<float> RandomFloats(std::uint32_t seed, std::size_t n, float lo, float hi);
std::vector<std::uint8_t> RandomBytes(std::uint32_t seed, std::size_t n);

}  // namespace platform::ipp::testing
