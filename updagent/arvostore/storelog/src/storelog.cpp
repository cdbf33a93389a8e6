#include "updagent/storelog/storelog.h"

#include <mutex>
#include <string>

#include "updagent/applogger/applogger.h"

namespace updagent::storelog {
namespace {

struct SinkHolder {
  std::mutex mutex;
  Sink sink = [](Level level, std::string_view message) {
    switch (level) {
      case Level::Debug: return applogger::Debug(message);
      case Level::Info: return applogger::Info(message);
      case Level::Warn: return applogger::Warn(message);
      case Level::Error: return applogger::Error(message);
    }
  };
};

SinkHolder& holder() {
  static SinkHolder instance;
  return instance;
}

void emit(Level level, std::string_view message) {
  Sink sink;
  {
    std::lock_guard lock(holder().mutex);
    sink = holder().sink;
  }
  if (sink) sink(level, message);
}

}  // namespace

Sink SetSink(Sink sink) {
  std::lock_guard lock(holder().mutex);
  std::swap(holder().sink, sink);
  return sink;
}

void Debug(std::string_view message) { emit(Level::Debug, message); }
void Info(std::string_view message) { emit(Level::Info, message); }
void Warn(std::string_view message) { emit(Level::Warn, message); }
void Error(std::string_view message) { emit(Level::Error, message); }

}  // namespace updagent::storelog
