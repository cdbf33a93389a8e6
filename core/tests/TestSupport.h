// Helpers of the core library's tests: a clock the test sets, a time zone for
// one scope and running a command line, besides the shared temporary folders
// and file contents.
#pragma once

#include "core/KQtypes.h"
#include "core/Notification.h"
#include "platform/testsupport.h"

#include <string>

namespace coretest {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

// While alive, DateTime::now() reads millisecondsS.
class FixedClock {
public:
  explicit FixedClock(KQint64 millisecondsA);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  static KQint64 millisecondsS;
};

// While alive, the texts written to one log channel, joined.
class ChannelText : public kqntc::Device {
public:
  explicit ChannelText(kqntc::Notification& channelA) : channelM(channelA) { channelM.setDevice(this); }
  ~ChannelText() override { channelM.setDevice(nullptr); }
  ChannelText(const ChannelText&) = delete;
  ChannelText& operator=(const ChannelText&) = delete;
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { text.append(textA, 0, textA.find('\0')); }
  std::string text;

private:
  kqntc::Notification& channelM;
};

// Sets TZ for one scope.
class ZoneScope {
public:
  explicit ZoneScope(const char* tzA);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  std::string previousM;
  bool hadM;
};

// Runs a shell command line; returns its standard output and exit status.
int run(const std::string& commandA, std::string* outputA = nullptr);

}  // namespace coretest
