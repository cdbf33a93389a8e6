// The process's service log captured in memory, for tests (link updagent_applogger).
#pragma once

#include <memory>
#include <string>

#include "updagent/applogger/applogger.h"
#include "updagent/applogger/memory_sink.h"

namespace updagent::testsupport {

inline std::shared_ptr<applogger::MemorySink> LogSink() {
  static std::shared_ptr<applogger::MemorySink> sink = [] {
    auto memory = std::make_shared<applogger::MemorySink>();
    applogger::EncoderConfig encoder;
    encoder.MessageKey = "message";
    encoder.LevelKey = "level";
    encoder.LevelEncoder = "lowercase";
    applogger::InitializeWith(
        std::make_shared<applogger::Logger>(encoder, "json", applogger::Level::kDebug, memory, memory));
    return memory;
  }();
  return sink;
}

inline bool Logged(const std::string& text) { return LogSink()->Text().find(text) != std::string::npos; }

inline int CountLogged(const std::string& text) {
  int count = 0;
  for (const std::string& line : LogSink()->Lines()) count += line.find(text) != std::string::npos;
  return count;
}

}  // namespace updagent::testsupport
