// Test helpers for what the data model reports: ChannelCapture records the
// texts written to the error, warning and debug channels while it lives;
// DebugLevelScope sets the framework debug level for one scope. Neither reads
// a configuration file. Not for concurrent use.
#pragma once

#include "core/CorvanaInformation.h"
#include "core/Notification.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

class ChannelCapture {
public:
  using Line = std::pair<kqntc::Notification::NotificationType, std::string>;

  ChannelCapture() : errorM(kqntc::Notification::error, lines), warningM(kqntc::Notification::warning, lines),
                     debugM(kqntc::Notification::debug, lines) {
    kqntc::error.setDevice(&errorM);
    kqntc::warning.setDevice(&warningM);
    kqntc::debug.setDevice(&debugM);
  }
  // Without a configuration the channels have no device: that is restored.
  ~ChannelCapture() {
    kqntc::error.setDevice(nullptr);
    kqntc::warning.setDevice(nullptr);
    kqntc::debug.setDevice(nullptr);
  }
  ChannelCapture(const ChannelCapture&) = delete;
  ChannelCapture& operator=(const ChannelCapture&) = delete;

  std::vector<Line> lines;

private:
  // Hands each plain record, without its closing zero byte, to the list.
  class Recorder : public kqntc::Device {
  public:
    Recorder(kqntc::Notification::NotificationType typeA, std::vector<Line>& linesA) : typeM(typeA), linesM(linesA) {}
    kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
    void notify(const std::string& textA) override {
      std::string text = textA;
      if (!text.empty() && text.back() == '\0') text.pop_back();
      linesM.push_back({typeM, text});
    }

  private:
    kqntc::Notification::NotificationType typeM;
    std::vector<Line>& linesM;
  };

  Recorder errorM;
  Recorder warningM;
  Recorder debugM;
};

class DebugLevelScope {
public:
  explicit DebugLevelScope(KQuint32 levelA) : previousM(kqutl::CorvanaInformation::debugLevelS) {
    kqutl::CorvanaInformation::debugLevelS = levelA;
  }
  ~DebugLevelScope() { kqutl::CorvanaInformation::debugLevelS = previousM; }
  DebugLevelScope(const DebugLevelScope&) = delete;
  DebugLevelScope& operator=(const DebugLevelScope&) = delete;

private:
  KQuint32 previousM;
};

// What callA reports: the records of the framework's channels, each on a
// line of its own, then the standard error of the engines below it that
// have no log; released even when callA throws.
inline std::string reportOf(const std::function<void()>& callA) {
  ChannelCapture channels;
  testing::internal::CaptureStderr();
  const auto joined = [&channels] {
    std::string text;
    for (const auto& line : channels.lines) {
      text += line.second;
      if (!line.second.empty() && line.second.back() != '\n') text += '\n';
    }
    return text + testing::internal::GetCapturedStderr();
  };
  try {
    callA();
  } catch (...) {
    joined();
    throw;
  }
  return joined();
}

}  // namespace fixtures
