// Runs one mode of encoding_reference.py on an input of bytes; its output.
#pragma once

#include <platform/testsupport.h>

#include <gtest/gtest.h>

#include <string>

#include "PythonReference.h"

namespace orlec::testing {

inline std::string EncodingReference(const std::string& modeA, const std::string& inputA) {
  platform::testsupport::TempDir folder;
  platform::testsupport::writeFile(folder.path("input"), inputA);
  EXPECT_EQ(RunPythonReference("encoding_reference.py", {modeA, folder.path("input"), folder.path("output")}), 0);
  return platform::testsupport::readFile(folder.path("output"));
}

}  // namespace orlec::testing
