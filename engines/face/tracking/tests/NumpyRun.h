// Runs reference.py beside these tests with Debian's python3 and numpy on
// float32 matrices, exchanging raw little-endian files in a temporary folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "face/tracking/TrackerNRMatrix.h"
#include "platform/testsupport.h"

namespace Calder::testing {

class NumpyRun {
 public:
  // False, with the reason, when /usr/bin/python3 with numpy is missing.
  static bool Available(std::string& reason) {
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
      reason = "/usr/bin/python3 with numpy is not installed";
      return false;
    }
    return true;
  }

  // Runs the command over the matrices; true on exit 0.
  bool Run(const std::string& command, const std::vector<MatFloat>& matrices) const {
    std::vector<int32_t> shapes;
    std::vector<float> cells;
    for (const MatFloat& a : matrices) {
      shapes.push_back(a.rows_);
      shapes.push_back(a.cols_);
      cells.insert(cells.end(), a.Data(), a.Data() + a.Count());
    }
    Write("shapes.i32", shapes.data(), shapes.size() * sizeof(int32_t));
    Write("matrices.f32", cells.data(), cells.size() * sizeof(float));
    const std::string line = "/usr/bin/python3 " FACE_TRACKING_TEST_DIR "/reference.py " + command + " " +
                             folder_.path().string();
    return std::system(line.c_str()) == 0;
  }

  std::vector<double> Read(const std::string& name) const {
    const std::string bytes = platform::testsupport::readFile(folder_.path(name));
    std::vector<double> values(bytes.size() / sizeof(double));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
  }

 private:
  void Write(const std::string& name, const void* data, size_t size) const {
    std::ofstream out(folder_.path(name), std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::testsupport::TempDir folder_;
};

}  // namespace Calder::testing
