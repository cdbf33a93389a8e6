// Helpers of the feature tests: the log channel's records while an object
// lives (the error and warning channels come from ChannelCapture), and the
// framework exception's text.
#pragma once

#include "core/Exception.h"
#include "core/Notification.h"

#include <string>
#include <vector>

namespace feature_testing {

// The usual bank: wave number pi/2 at level 0, levels 1/sqrt(2) apart, sigma 2 pi.
constexpr float kMaxC = 1.5707963f;
constexpr float factorC = 0.70710678f;
constexpr float sigmaC = 6.2831853f;

class LogCapture : public kqntc::Device {
public:
  LogCapture() { kqntc::log.setDevice(this); }
  ~LogCapture() override { kqntc::log.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override {
    std::string text = textA;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    records.push_back(text);
  }
  std::vector<std::string> records;
};

// The text kqxcp::Exception builds: message, function, revision, source, line.
inline std::string exceptionText(const std::string& messageA, const std::string& functionA,
                                 const std::string& revisionA, const std::string& sourceA, unsigned lineA) {
  return kqxcp::Exception(messageA.c_str(), sourceA.c_str(), lineA, functionA.c_str(),
                          revisionA.empty() ? nullptr : revisionA.c_str(), kqxcp::Exception::noCodeC)
      .getMessage();
}

}  // namespace feature_testing
