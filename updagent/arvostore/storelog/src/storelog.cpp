#include "updagent/storelog/storelog.h"

#include <iostream>
#include <mutex>
#include <string>

namespace updagent::storelog {
namespace {

const char* levelName(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
  }
  return "unknown";
}

struct SinkHolder {
  std::mutex mutex;
  Sink sink = [](Level level, std::string_view message) {
    std::clog << levelName(level) << ": " << message << '\n';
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
