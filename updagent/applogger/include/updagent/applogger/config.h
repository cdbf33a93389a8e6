// The logger configuration file (`logger.json`) as records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "updagent/format/record.h"

namespace updagent::applogger {

// How entries are laid out; an empty key leaves that member out of the lines.
struct EncoderConfig {
  std::string MessageKey, LevelKey, TimeKey, NameKey, CallerKey, FunctionKey, StacktraceKey, LineEnding;
  std::string LevelEncoder, TimeEncoder, DurationEncoder, CallerEncoder, NameEncoder;
  static constexpr auto JsonFields() {
    using format::Field;
    using E = EncoderConfig;
    return std::make_tuple(Field("messageKey", &E::MessageKey), Field("levelKey", &E::LevelKey),
                           Field("timeKey", &E::TimeKey), Field("nameKey", &E::NameKey),
                           Field("callerKey", &E::CallerKey), Field("functionKey", &E::FunctionKey),
                           Field("stacktraceKey", &E::StacktraceKey), Field("lineEnding", &E::LineEnding),
                           Field("levelEncoder", &E::LevelEncoder), Field("timeEncoder", &E::TimeEncoder),
                           Field("durationEncoder", &E::DurationEncoder), Field("callerEncoder", &E::CallerEncoder),
                           Field("nameEncoder", &E::NameEncoder));
  }
};

// The members of the logging facility's configuration that the service uses.
struct FacilityConfig {
  std::optional<std::string> Level;
  std::string Encoding;
  EncoderConfig Encoder;
  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("level", &FacilityConfig::Level), Field("encoding", &FacilityConfig::Encoding),
                           Field("encoderConfig", &FacilityConfig::Encoder));
  }
};

struct RotatingFileConfig {
  std::string Name;
  std::int32_t MaxSizeMb = 0;
  std::int32_t MaxAgeDays = 0;
  bool CompressOnRotation = false;
  static constexpr auto JsonFields() {
    using format::Field;
    using R = RotatingFileConfig;
    return std::make_tuple(Field("name", &R::Name), Field("maxSizeMb", &R::MaxSizeMb),
                           Field("maxAgeDays", &R::MaxAgeDays), Field("compressOnRotation", &R::CompressOnRotation));
  }
};

struct CustomLoggerConfig {
  FacilityConfig Config;
  RotatingFileConfig OutputConfig;
  RotatingFileConfig ErrorOutputConfig;
  static constexpr auto JsonFields() {
    using format::Field;
    using C = CustomLoggerConfig;
    return std::make_tuple(Field("config", &C::Config), Field("outputConfig", &C::OutputConfig),
                           Field("errorOutputConfig", &C::ErrorOutputConfig));
  }
};

}  // namespace updagent::applogger
