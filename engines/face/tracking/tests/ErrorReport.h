// Runs a call that must fail its check: captures standard error and the
// thrown int, and compares them with the library's report.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Calder::testing {

// The report's text without its line number, which follows "at line ".
inline std::string ReportPrefix(const std::string& message, const std::string& module) {
  return "ERROR: " + message + "\n     in file " + module + " at line ";
}

template <typename Call>
::testing::AssertionResult FailsWithReport(Call call, const std::string& message, const std::string& module) {
  ::testing::internal::CaptureStderr();
  int thrown = 0;
  bool threw = false;
  try {
    call();
  } catch (int value) {
    thrown = value;
    threw = true;
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  if (!threw) return ::testing::AssertionFailure() << "nothing thrown; output \"" << out << "\"";
  if (thrown != 1) return ::testing::AssertionFailure() << "threw " << thrown;
  const std::string prefix = ReportPrefix(message, module);
  if (out.rfind(prefix, 0) != 0 || out.back() != '\n' ||
      out.find_first_not_of("0123456789", prefix.size()) != out.size() - 1 || out.size() == prefix.size() + 1)
    return ::testing::AssertionFailure() << "printed \"" << out << "\", expected \"" << prefix << "<line>\\n\"";
  return ::testing::AssertionSuccess();
}

}  // namespace Calder::testing
