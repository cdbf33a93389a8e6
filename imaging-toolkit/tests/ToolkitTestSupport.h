// Test helpers: output capture around an action, and numpy as an outside
// reference (Debian's /usr/bin/python3; tests skip when it is missing).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <vector>

namespace toolkit_testing {

struct Captured {
  std::string out;
  std::string err;
  std::string thrown;  // "" when nothing was thrown, "int <n>" or "text <t>"
};

inline Captured capture(const std::function<void()>& actionA) {
  Captured result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    actionA();
  } catch (int code) {
    result.thrown = "int " + std::to_string(code);
  } catch (const char* text) {
    result.thrown = std::string("text ") + text;
  }
  std::fflush(nullptr);
  result.err = testing::internal::GetCapturedStderr();
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

inline bool haveNumpy() {
  static const bool have = std::filesystem::exists("/usr/bin/python3") &&
                           std::system("/usr/bin/python3 -c 'import numpy, scipy.stats' 2>/dev/null") == 0;
  return have;
}

#define SKIP_WITHOUT_NUMPY() \
  if (!toolkit_testing::haveNumpy()) GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is not installed"

// Runs the program with the input text on its standard input; returns the
// whitespace-separated numbers it prints.
inline std::vector<double> runPythonScript(const std::string& scriptA, const std::string& inputA,
                                           const std::string& removeA = "") {
  const auto base = std::filesystem::temp_directory_path() / ("imgtk_ref_" + std::to_string(::getpid()));
  std::ofstream(base.string() + ".in") << inputA;
  const std::string command = "/usr/bin/python3 " + scriptA + " < " + base.string() + ".in";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!removeA.empty()) std::filesystem::remove(removeA);
  std::filesystem::remove(base.string() + ".in");
  if (status != 0) throw std::runtime_error("python reference failed with status " + std::to_string(status));
  std::istringstream in(output);
  std::vector<double> numbers;
  for (std::string word; in >> word;) numbers.push_back(std::strtod(word.c_str(), nullptr));
  return numbers;
}

inline std::vector<double> runPython(const std::string& programA, const std::string& inputA) {
  const auto script = std::filesystem::temp_directory_path() / ("imgtk_ref_" + std::to_string(::getpid()) + ".py");
  std::ofstream(script) << programA;
  return runPythonScript(script.string(), inputA, script.string());
}

// Fills an image from a reference case (w, h, pixels, ROI corners, active)
// and writes back the corners the image clamped them to.
template <class Image, class Case>
void load(Image& imageA, Case& caseA) {
  using Pixel = std::remove_reference_t<decltype(*imageA.data())>;
  imageA.create(caseA.w, caseA.h);
  for (int i = 0; i < imageA.count(); ++i) imageA.data()[i] = Pixel(caseA.pixels[std::size_t(i)]);
  imageA.setRoi(caseA.x0, caseA.y0, caseA.x1, caseA.y1);
  if (!caseA.active) imageA.clearRoiFlag();
  caseA.x0 = imageA.roiX0();
  caseA.y0 = imageA.roiY0();
  caseA.x1 = imageA.roiX1();
  caseA.y1 = imageA.roiY1();
}

}  // namespace toolkit_testing

