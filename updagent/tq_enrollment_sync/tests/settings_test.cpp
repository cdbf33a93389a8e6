#include "updagent/tq_enrollment_sync/config/env_config.h"

#include <gtest/gtest.h>

#include <map>

namespace updagent::tq_enrollment_sync::config {
namespace {

Result<EnvConfig> readWith(std::map<std::string, std::string> variables) {
  return ReadEnvConfig([variables](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

TEST(SettingsTest, UnsetVariablesGiveTheDefaults) {
  auto settings = readWith({});
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->PacketStatusDelayInMin, 30);
  EXPECT_EQ(settings->Api.MaxAllowedOldestStatusFetchInDays, 366);
  EXPECT_EQ(settings->Api.MaxAllowedStatusEidsCount, 500);
  EXPECT_EQ(settings->Api.MaxAllowedRequestBodySize, 5242880);
  EXPECT_EQ(settings->Api.MaxStatusResponsePageSize, 2000);
}

TEST(SettingsTest, ValuesAreDecimalHexOrOctalAndOthersAreErrorsThatKeepTheDefault) {
  struct Case {
    const char* variable;
    const char* value;
    std::int64_t want;  // the field's value afterwards
    bool ok;
  };
  const Case cases[] = {
      {"ZQV_PACKETSTATUSDELAYINMIN", "5", 5, true},
      {"ZQV_PACKETSTATUSDELAYINMIN", "0x1F", 31, true},
      {"ZQV_PACKETSTATUSDELAYINMIN", "017", 15, true},
      {"ZQV_PACKETSTATUSDELAYINMIN", "+7", 7, true},
      {"ZQV_PACKETSTATUSDELAYINMIN", "0", 30, false},    // the status service needs a pause
      {"ZQV_PACKETSTATUSDELAYINMIN", "-5", 30, false},
      {"ZQV_PACKETSTATUSDELAYINMIN", "", 30, false},
      {"ZQV_PACKETSTATUSDELAYINMIN", "five", 30, false},
      {"ZQV_PACKETSTATUSDELAYINMIN", "09", 30, false},   // no octal digit
      {"ZQV_PACKETSTATUSDELAYINMIN", "0x", 30, false},
      {"ZQV_PACKETSTATUSDELAYINMIN", " 5", 30, false},
      {"ZQV_PACKETSTATUSDELAYINMIN", "2147483648", 30, false},
      {"ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT", "0", 500, false},
      {"ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT", "0x10", 16, true},
      {"ZQV_API_MAXALLOWEDOLDESTSTATUSFETCHINDAYS", "-1", -1, true},
      {"ZQV_API_MAXALLOWEDREQUESTBODYSIZE", "9223372036854775807", 9223372036854775807, true},
      {"ZQV_API_MAXALLOWEDREQUESTBODYSIZE", "-9223372036854775808", INT64_MIN, true},
      {"ZQV_API_MAXALLOWEDREQUESTBODYSIZE", "9223372036854775808", 5242880, false},
      {"ZQV_API_MAXALLOWEDREQUESTBODYSIZE", "0x7fffffffffffffff", 9223372036854775807, true},
      {"ZQV_API_MAXSTATUSRESPONSEPAGESIZE", "0777", 511, true},
      {"ZQV_API_MAXSTATUSRESPONSEPAGESIZE", "12x", 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    auto settings = readWith({{c.variable, c.value}, {"ZQV_API_MAXSTATUSRESPONSEPAGESIZE_X", "ignored"}});
    EXPECT_EQ(settings.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(settings.error().ShortName(), "Validation");
      EXPECT_NE(settings.error().Text().find(c.variable), std::string::npos) << settings.error().Text();
    }
    const EnvConfig& s = settings.value();
    const std::map<std::string, std::int64_t> fields = {
        {"ZQV_PACKETSTATUSDELAYINMIN", s.PacketStatusDelayInMin},
        {"ZQV_API_MAXALLOWEDOLDESTSTATUSFETCHINDAYS", s.Api.MaxAllowedOldestStatusFetchInDays},
        {"ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT", s.Api.MaxAllowedStatusEidsCount},
        {"ZQV_API_MAXALLOWEDREQUESTBODYSIZE", s.Api.MaxAllowedRequestBodySize},
        {"ZQV_API_MAXSTATUSRESPONSEPAGESIZE", s.Api.MaxStatusResponsePageSize}};
    EXPECT_EQ(fields.at(c.variable), c.want);
  }
}

TEST(SettingsTest, ABadValueDoesNotStopTheSettingsAfterIt) {
  auto settings = readWith({{"ZQV_PACKETSTATUSDELAYINMIN", "bad"}, {"ZQV_API_MAXSTATUSRESPONSEPAGESIZE", "10"}});
  EXPECT_FALSE(settings.ok());
  EXPECT_EQ(settings.value().PacketStatusDelayInMin, 30);
  EXPECT_EQ(settings.value().Api.MaxStatusResponsePageSize, 10);
}

TEST(SettingsTest, TheProcessEnvironmentIsRead) {
  ::setenv("ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT", "0x20", 1);
  auto settings = ReadEnvConfig();
  ::unsetenv("ZQV_API_MAXALLOWEDSTATUSEIDSCOUNT");
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->Api.MaxAllowedStatusEidsCount, 32);
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::config
