#include "updagent/format/time.h"

#include <gtest/gtest.h>

namespace updagent::format {
namespace {

TEST(TimeTest, Rfc3339RoundTripsWithNanosecondsAndOffsets) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2023-04-05T06:07:08.123456789+05:30", "2023-04-05T06:07:08.123456789+05:30"},
      {"2023-04-05T06:07:08.120Z", "2023-04-05T06:07:08.12Z"},
      {"2023-04-05T06:07:08.000Z", "2023-04-05T06:07:08Z"},
      {"2023-04-05T06:07:08+00:00", "2023-04-05T06:07:08Z"},
      {"1969-12-31T23:59:59.5-01:00", "1969-12-31T23:59:59.5-01:00"},
      {"2024-02-29T00:00:00.1234567891Z", "2024-02-29T00:00:00.123456789Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = Time::ParseRFC3339(c.in);
    ASSERT_TRUE(t.ok()) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->FormatRFC3339Nano(), c.out);
  }
  EXPECT_TRUE(Time().IsZero());
  EXPECT_EQ(Time().FormatRFC3339Nano(), "0001-01-01T00:00:00Z");
  auto t = Time::ParseRFC3339("1970-01-01T01:00:00.5+01:00");
  EXPECT_EQ(t->UnixSeconds(), 0);
  EXPECT_EQ(t->Nanos(), 500000000);
  EXPECT_EQ(t->String(), "1970-01-01 01:00:00.5 +0100 +0100");
  EXPECT_EQ(Time::FromUnix(0, 0).String(), "1970-01-01 00:00:00 +0000 UTC");
}

TEST(TimeTest, MalformedTextsFail) {
  for (const char* bad : {"", "2023-04-05", "2023-04-05 06:07:08Z", "2023-13-05T06:07:08Z", "2023-02-30T06:07:08Z",
                          "2023-04-05T24:00:00Z", "2023-04-05T06:07:08", "2023-04-05T06:07:08.Z",
                          "2023-04-05T06:07:08+0530", "2023-04-05T06:07:08Zjunk"}) {
    EXPECT_FALSE(Time::ParseRFC3339(bad).ok()) << bad;
  }
}

TEST(TimeTest, AddCarriesNanoseconds) {
  Time t = Time::FromUnix(10, 900000000);
  EXPECT_EQ(t.Add(std::chrono::milliseconds(200)).FormatRFC3339Nano(), "1970-01-01T00:00:11.1Z");
  EXPECT_EQ(t.Add(std::chrono::milliseconds(-1000)).FormatRFC3339Nano(), "1970-01-01T00:00:09.9Z");
}

}  // namespace
}  // namespace updagent::format
