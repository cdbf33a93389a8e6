#include "updagent/applogger/logger.h"

#include <charconv>
#include <cstdio>

#include "updagent/format/duration.h"
#include "updagent/jsonkit/encoder.h"

namespace updagent::applogger {
namespace {

std::string JsonText(std::string_view text) {
  jsonkit::Encoder e(jsonkit::Escaping::kPlain);
  e.String(text);
  return std::move(e.text());
}

std::string FixedShortest(double value) {
  char buf[512];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr);
}

// 2006-01-02T15:04:05.000Z0700
std::string Iso8601(const format::Time& when) {
  std::string rfc = when.InOffset(when.OffsetSeconds()).FormatRFC3339Nano();
  char millis[16];
  std::snprintf(millis, sizeof millis, ".%03d", when.Nanos() / 1000000);
  std::string out = rfc.substr(0, 19) + millis;
  int offset = when.OffsetSeconds();
  if (offset == 0) return out + "Z";
  int magnitude = offset < 0 ? -offset : offset;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  return out + zone;
}

}  // namespace

Result<Level> ParseLevel(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kLevels[] = {
      {"debug", Level::kDebug}, {"info", Level::kInfo},   {"warn", Level::kWarn},  {"error", Level::kError},
      {"dpanic", Level::kDPanic}, {"panic", Level::kPanic}, {"fatal", Level::kFatal}};
  if (text.empty()) return Level::kInfo;
  for (const auto& [name, level] : kLevels) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (text == name || text == upper) return level;
  }
  return updagent::Error("unrecognized level: \"" + std::string(text) + "\"");
}

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kDebug: return "debug";
    case Level::kInfo: return "info";
    case Level::kWarn: return "warn";
    case Level::kError: return "error";
    case Level::kDPanic: return "dpanic";
    case Level::kPanic: return "panic";
    case Level::kFatal: return "fatal";
  }
  return "info";
}

namespace field {
LogField String(std::string key, std::string_view value) { return {std::move(key), JsonText(value), {}}; }
LogField Int(std::string key, std::int64_t value) { return {std::move(key), std::to_string(value), {}}; }
LogField Bool(std::string key, bool value) { return {std::move(key), value ? "true" : "false", {}}; }
LogField Float(std::string key, double value) { return {std::move(key), FixedShortest(value), {}}; }
LogField Duration(std::string key, std::int64_t nanoseconds) { return {std::move(key), {}, nanoseconds}; }
LogField Time(std::string key, const format::Time& value) {
  return {std::move(key), JsonText(value.FormatRFC3339Nano()), {}};
}
LogField Err(const updagent::Error& error) { return {"error", JsonText(error.Text()), {}}; }
LogField Json(std::string key, std::string json) { return {std::move(key), std::move(json), {}}; }
}  // namespace field

Logger::Logger(EncoderConfig encoder, std::string encoding, Level minLevel, std::shared_ptr<Sink> out,
               std::shared_ptr<Sink> errorOut, Clock now)
    : encoder_(std::move(encoder)),
      console_(encoding == "console"),
      minLevel_(minLevel),
      out_(std::move(out)),
      errorOut_(std::move(errorOut)),
      now_(now ? std::move(now) : Clock([] { return format::Time::Now(); })) {
  if (encoder_.LineEnding.empty()) encoder_.LineEnding = "\n";
}

void Logger::Log(Level level, std::string_view message, const std::vector<LogField>& fields) {
  if (!Enabled(level)) return;
  format::Time when = now_();
  if (updagent::Error err = out_->Write(Encode(level, when, message, fields))) {
    errorOut_->Write(when.String() + " write error: " + err.Text() + "\n");
  }
}

updagent::Error Logger::Sync() { return out_->Sync(); }

std::string Logger::EncodeTime(const format::Time& when) const {
  const std::string& name = encoder_.TimeEncoder;
  std::int64_t nanos = when.UnixSeconds() * 1000000000 + when.Nanos();
  if (name == "iso8601" || name == "ISO8601") return JsonText(Iso8601(when));
  if (name == "rfc3339nano" || name == "RFC3339Nano") return JsonText(when.FormatRFC3339Nano());
  if (name == "rfc3339" || name == "RFC3339") return JsonText(format::Time::FromUnix(when.UnixSeconds(), 0, when.OffsetSeconds()).FormatRFC3339Nano());
  if (name == "millis") return FixedShortest(static_cast<double>(nanos) / 1e6);
  if (name == "nanos") return std::to_string(nanos);
  return FixedShortest(static_cast<double>(nanos) / 1e9);
}

std::string Logger::EncodeLevel(Level level) const {
  std::string name(LevelName(level));
  const std::string& how = encoder_.LevelEncoder;
  if (how == "capital" || how == "capitalColor") {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (how == "color" || how == "capitalColor") {
    const char* color = level == Level::kDebug ? "35" : level == Level::kInfo ? "34" : level == Level::kWarn ? "33" : "31";
    name = std::string("\x1b[") + color + "m" + name + "\x1b[0m";
  }
  return JsonText(name);
}

std::string Logger::EncodeDuration(std::int64_t nanos) const {
  const std::string& how = encoder_.DurationEncoder;
  if (how == "string") return JsonText(format::FormatDuration(nanos));
  if (how == "nanos") return std::to_string(nanos);
  if (how == "ms") return std::to_string(nanos / 1000000);
  return FixedShortest(static_cast<double>(nanos) / 1e9);
}

std::string Logger::FieldsObject(const std::vector<LogField>& fields) const {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += ',';
    out += JsonText(f.key) + ":" + (f.durationNanos ? EncodeDuration(*f.durationNanos) : f.json);
  }
  return out;
}

std::string Logger::Encode(Level level, const format::Time& when, std::string_view message,
                           const std::vector<LogField>& fields) const {
  std::string line;
  if (console_) {
    // Tab-separated plain values, then the fields as one JSON object.
    auto add = [&](const std::string& key, const std::string& jsonValue) {
      if (key.empty()) return;
      if (!line.empty()) line += '\t';
      line += jsonValue.size() >= 2 && jsonValue.front() == '"' ? jsonValue.substr(1, jsonValue.size() - 2) : jsonValue;
    };
    add(encoder_.TimeKey, EncodeTime(when));
    add(encoder_.LevelKey, EncodeLevel(level));
    if (!encoder_.MessageKey.empty()) {
      if (!line.empty()) line += '\t';
      line += message;
    }
    if (!fields.empty()) line += (line.empty() ? "{" : "\t{") + FieldsObject(fields) + "}";
    return line + encoder_.LineEnding;
  }
  // One key per field: a later field with a key already on the line takes
  // that key's place, so a JSON reader sees every value the line means.
  std::vector<std::pair<std::string, std::string>> entries;
  auto add = [&](const std::string& key, std::string jsonValue) {
    if (key.empty()) return;
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = std::move(jsonValue);
        return;
      }
    }
    entries.emplace_back(key, std::move(jsonValue));
  };
  add(encoder_.LevelKey, EncodeLevel(level));
  add(encoder_.TimeKey, EncodeTime(when));
  add(encoder_.MessageKey, JsonText(message));
  for (const auto& f : fields) add(f.key, f.durationNanos ? EncodeDuration(*f.durationNanos) : f.json);
  for (const auto& [key, value] : entries) line += (line.empty() ? "{" : ",") + JsonText(key) + ":" + value;
  if (line.empty()) line = "{";
  return line + "}" + encoder_.LineEnding;
}

}  // namespace updagent::applogger
