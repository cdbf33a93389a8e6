#include "updagent/tq_enrollment_sync/config/env_config.h"

#include <cstdlib>
#include <limits>

namespace updagent::tq_enrollment_sync::config {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

Error syntaxError(std::string_view text) {
  return Error("invalid syntax: \"" + std::string(text) + "\" is no whole number", "Validation");
}

Error rangeError(std::string_view text) {
  return Error("value out of range: " + std::string(text), "Validation");
}

// Reads `name` into `field` when it is set; keeps the default and records the
// first failure otherwise.
template <class T>
void readField(const EnvLookup& lookup, const std::string& name, T& field, Error& firstError,
               std::int64_t min = std::numeric_limits<T>::min()) {
  auto text = lookup(name);
  if (!text) return;
  auto value = ParseWholeNumber(*text, min, std::numeric_limits<T>::max());
  if (!value.ok()) {
    if (!firstError) firstError = Error::Wrap("setting " + name, value.error(), "Validation");
    return;
  }
  field = static_cast<T>(*value);
}

}  // namespace

std::optional<std::string> LookupProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

Result<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return syntaxError(text);
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
  bool overflow = false;
  for (char c : digits) {
    const int d = digitValue(c);
    if (d >= base) return syntaxError(text);
    if (overflow || magnitude > (kMaxMagnitude - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
      overflow = true;
    } else {
      magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
  }
  if (overflow || (!negative && magnitude == kMaxMagnitude)) return rangeError(text);
  std::int64_t value = 0;
  if (!negative) value = static_cast<std::int64_t>(magnitude);
  else if (magnitude == kMaxMagnitude) value = std::numeric_limits<std::int64_t>::min();
  else value = -static_cast<std::int64_t>(magnitude);
  if (value < min || value > max) return rangeError(text);
  return value;
}

Result<EnvConfig> ReadEnvConfig(const EnvLookup& lookup) {
  EnvConfig settings;
  Error firstError;
  readField(lookup, "ZQV_PACKETSTATUSDELAYINMIN", settings.PacketStatusDelayInMin, firstError, 1);
  readField(lookup, "ZQV_API_MAXALLOWEDOLDESTSTATUSFETCHINDAYS", settings.Api.MaxAllowedOldestStatusFetchInDays,
            firstError);
  readField(lookup, "ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT", settings.Api.MaxAllowedStatusEidsCount, firstError, 1);
  readField(lookup, "ZQV_API_MAXALLOWEDREQUESTBODYSIZE", settings.Api.MaxAllowedRequestBodySize, firstError);
  readField(lookup, "ZQV_API_MAXSTATUSRESPONSEPAGESIZE", settings.Api.MaxStatusResponsePageSize, firstError);
  return Result<EnvConfig>(settings, firstError);
}

}  // namespace updagent::tq_enrollment_sync::config
