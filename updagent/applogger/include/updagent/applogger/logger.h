// The structured logger: entries with a level, a time, a message and the
// caller's fields, encoded as one JSON object per line (or the plain-text
// console form) and written to a sink. Failures to write are reported as a
// line on the error sink; callers never see them.
// Safe for concurrent use: each entry is written with one sink call.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updagent/applogger/config.h"
#include "updagent/applogger/sink.h"
#include "updagent/error.h"
#include "updagent/format/time.h"

namespace updagent::applogger {

enum class Level : std::int8_t { kDebug = -1, kInfo, kWarn, kError, kDPanic, kPanic, kFatal };

// "debug", "info", … and their upper-case forms; empty is info.
Result<Level> ParseLevel(std::string_view text);
std::string_view LevelName(Level level);

// A caller's field: a key and its value as JSON text (durations are encoded at write time).
struct LogField {
  std::string key;
  std::string json;
  std::optional<std::int64_t> durationNanos;
};

namespace field {
LogField String(std::string key, std::string_view value);
LogField Int(std::string key, std::int64_t value);
LogField Bool(std::string key, bool value);
LogField Float(std::string key, double value);
LogField Duration(std::string key, std::int64_t nanoseconds);
LogField Time(std::string key, const format::Time& value);
// The key "error" with the error's text.
LogField Err(const updagent::Error& error);
// A value already encoded as JSON.
LogField Json(std::string key, std::string json);
}  // namespace field

class Logger {
 public:
  using Clock = std::function<format::Time()>;

  // REQUIRES: `encoding` is "json" or "console"; sinks are not null.
  Logger(EncoderConfig encoder, std::string encoding, Level minLevel, std::shared_ptr<Sink> out,
         std::shared_ptr<Sink> errorOut, Clock now = {});

  bool Enabled(Level level) const { return level >= minLevel_; }
  void Log(Level level, std::string_view message, const std::vector<LogField>& fields = {});
  void Debug(std::string_view message, const std::vector<LogField>& fields = {}) { Log(Level::kDebug, message, fields); }
  void Info(std::string_view message, const std::vector<LogField>& fields = {}) { Log(Level::kInfo, message, fields); }
  void Warn(std::string_view message, const std::vector<LogField>& fields = {}) { Log(Level::kWarn, message, fields); }
  void Error(std::string_view message, const std::vector<LogField>& fields = {}) { Log(Level::kError, message, fields); }
  updagent::Error Sync();

  // The line an entry becomes (without writing it).
  std::string Encode(Level level, const format::Time& when, std::string_view message,
                     const std::vector<LogField>& fields) const;

 private:
  std::string EncodeTime(const format::Time& when) const;
  std::string EncodeLevel(Level level) const;
  std::string EncodeDuration(std::int64_t nanos) const;
  std::string FieldsObject(const std::vector<LogField>& fields) const;

  EncoderConfig encoder_;
  bool console_;
  Level minLevel_;
  std::shared_ptr<Sink> out_;
  std::shared_ptr<Sink> errorOut_;
  Clock now_;
};

}  // namespace updagent::applogger
