// The packet module's settings, read from environment variables named "ZQV_"
// and the field's name in capitals ("ZQV_API_" for the fields of Api). Values
// are whole numbers: decimal, "0x" hexadecimal or leading-"0" octal, with an
// optional sign. A default applies only when the variable is not set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updagent/error.h"
#include "updagent/apienrolmentstatus/records.h"

namespace updagent::tq_enrollment_sync::config {

struct EnvConfig {
  std::int32_t PacketStatusDelayInMin = 30;
  apienrolmentstatus::Config Api;
};

// The value of an environment variable, or none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
std::optional<std::string> LookupProcessEnv(const std::string& name);

// Reads every setting. A value that is no whole number of the field's width, and
// a status delay or EID limit that is not positive, keeps the field's default and
// makes the answer's error, which names the first such variable and its value.
// The settings are always given, also with an error.
Result<EnvConfig> ReadEnvConfig(const EnvLookup& lookup = LookupProcessEnv);

// A whole number as the settings are written, within [min, max]; an error that
// names the text otherwise.
Result<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max);

}  // namespace updagent::tq_enrollment_sync::config
