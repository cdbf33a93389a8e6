/*
 * Checks how a moment becomes local date, time and text, using fixed zones and a fixed clock so
 * that the results do not depend on the machine. The zone and clock helpers work for as long as
 * they are in scope, so a test declares them before the DateTime calls they should affect. A value
 * is undefined until it is set or read from the clock; after that its fields and texts follow from
 * seconds, milliseconds, zone offset and daylight-saving flag.
 */
#include "core/DateTime.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using coretest::FixedClock;
using coretest::ZoneScope;
using kqutl::DateTime;

// Central European and US Eastern time with their daylight-saving rules,
// written as POSIX zone texts so that no zone database is needed.
constexpr const char* berlinC = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX offsets count westwards, so 5 means five hours behind UTC. Daylight time runs from the
// second Sunday in March to the first Sunday in November, changing at 02:00 local time, the
// default when no hour is given.
constexpr const char* newYorkC = "EST5EDT,M3.2.0,M11.1.0";

std::string logLine(const DateTime& t) {
  std::ostringstream out;
  out << t;
  return out.str();
}

// Setting the seconds first settles the zone offset and the daylight-saving flag, which are then
// passed back unchanged along with the milliseconds. The cast to int limits the seconds to the
// 32-bit range.
DateTime at(KQint64 seconds, unsigned short ms = 0) {
  DateTime t;
  t.setTime_t(seconds);
  t.setTime(int(seconds), ms, t.timezone(), t.dstflag());
  return t;
}

TEST(DateTime, TextFormsInTwoZonesAcrossDaylightSaving) {
  struct Case {
    const char* zone;
    KQint64 seconds;
    const char* iso;
    const char* log;
  } cases[] = {
      // Berlin springs forward at 01:00 UTC on 2012-03-25 and falls back at 01:00 UTC on 2012-10-28.
      {berlinC, 1332637199, "2012-03-25 01:59:59", "Sun Mar 25 01:59:59.007 2012"},
      {berlinC, 1332637200, "2012-03-25 03:00:00", "Sun Mar 25 03:00:00.007 2012"},
      {berlinC, 1351385999, "2012-10-28 02:59:59", "Sun Oct 28 02:59:59.007 2012"},
      {berlinC, 1351386000, "2012-10-28 02:00:00", "Sun Oct 28 02:00:00.007 2012"},
      {berlinC, 1326807544, "2012-01-17 14:39:04", "Tue Jan 17 14:39:04.007 2012"},
      // New York springs forward at 07:00 UTC on 2012-03-11 and falls back at 06:00 UTC on 2012-11-04.
      {newYorkC, 1331449199, "2012-03-11 01:59:59", "Sun Mar 11 01:59:59.007 2012"},
      {newYorkC, 1331449200, "2012-03-11 03:00:00", "Sun Mar 11 03:00:00.007 2012"},
      {newYorkC, 1352008799, "2012-11-04 01:59:59", "Sun Nov 04 01:59:59.007 2012"},
      {newYorkC, 1352008800, "2012-11-04 01:00:00", "Sun Nov 04 01:00:00.007 2012"},
  };
  // The rows come in pairs one second apart around a switch. In spring 01:59:59 is followed by
  // 03:00:00; in autumn 02:59:59 is followed by 02:00:00, so the later moment has the smaller
  // local time.
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    const DateTime t = at(c.seconds, 7);
    EXPECT_STREQ(t.shortIsoDateTimeString(), c.iso) << c.zone << " " << c.seconds;
    EXPECT_EQ(logLine(t), c.log) << c.zone << " " << c.seconds;
  }
}

TEST(DateTime, NowReadsTheClockAndTheZone) {
  ZoneScope zone(berlinC);
  FixedClock clock(1340000000123);  // 2012-06-18, summer time
  DateTime t;
  // The offset is in minutes and negative east of Greenwich. It is the zone's standard offset and
  // does not include the summer hour.
  EXPECT_EQ(t.timezone(), -60);
  EXPECT_NE(t.dstflag(), 0);  // the zone observes daylight saving
  t.now();
  EXPECT_EQ(t.time_t(), 1340000000);
  EXPECT_EQ(t.millisecond(), 123);
  EXPECT_NE(t.dstflag(), 0);
  // Takes over from the first clock while that is still in scope. The moment is 13:39:04 UTC in
  // winter, hence hour 14 and a flag of 0.
  FixedClock winter(1326807544007);
  t.now();
  EXPECT_EQ(t.dstflag(), 0);
  EXPECT_EQ(t.hour(), 14);
  EXPECT_EQ(t.dateToNumber(), 20120117);
  ZoneScope utc("UTC0");
  DateTime plain;
  EXPECT_EQ(plain.timezone(), 0);
  EXPECT_EQ(plain.dstflag(), 0);
}

TEST(DateTime, FieldsNumbersAndAges) {
  ZoneScope zone("CET-1");
  DateTime t;
  EXPECT_FALSE(t.isDefined());
  EXPECT_STREQ(t.shortIsoDateTimeString(), "");
  EXPECT_EQ(logLine(t), "invalid time value");
  // Zero seconds is a real moment, distinct from undefined; in this zone it is 01:00:00, which
  // gives the 3600 below.
  t.setTime_t(0);
  EXPECT_TRUE(t.isDefined());
  EXPECT_EQ(t.timezone(), -60);
  EXPECT_EQ(t.year() * 10000 + t.month() * 100 + t.day(), 19700101);
  EXPECT_EQ(t.hour() * 3600 + t.minute() * 60 + t.second(), 3600);
  EXPECT_EQ(t.dateToNumber(), 19700101);
  // The arguments are day, month, year.
  EXPECT_EQ(DateTime::dateToNumber(5, 3, 2012), 20120305);
  // Subtracts the dates as numbers and divides by 10000: 20120305 - 20000306 = 119999 gives 11,
  // and one day later 120000 gives 12.
  EXPECT_EQ(DateTime::age(20120305, 20000306), 11);
  EXPECT_EQ(DateTime::age(20120306, 20000306), 12);
  // A birth date after the reference day makes the difference wrap to 4294967295, and a
  // ten-thousandth of that is 429496.
  EXPECT_EQ(DateTime::age(20120305, 20120306), 429496);
  t.setTime(5, 12, -60, 0);
  // Ten digits of seconds and three of milliseconds, padded with zeros, so that texts sort like
  // the times.
  EXPECT_STREQ(t.number(), "0000000005012");
  t.setTime(1000000000, 7, -60, 0);
  EXPECT_STREQ(t.number(), "1000000000007");
}

TEST(DateTime, AgeCountsFromTheBirthday) {
  ZoneScope zone("UTC0");
  DateTime born;
  born.setTime_t(953078400);  // 2000-03-15
  FixedClock dayBefore(1331683200000);  // 2012-03-14
  EXPECT_EQ(born.age(), 11);
  FixedClock birthday(1331769600000);  // 2012-03-15
  EXPECT_EQ(born.age(), 12);
}

TEST(DateTime, CopiesCompareAllFourFieldsAndDropTexts) {
  DateTime a;
  a.setTime(100, 1, -60, 0);
  DateTime b(a);
  EXPECT_TRUE(a == b);
  // Differs in the daylight-saving flag alone, which is enough to make the two unequal.
  b.setTime(100, 1, -60, 1);
  EXPECT_FALSE(a == b);
  const char* before = a.number();
  EXPECT_STREQ(before, "0000000100001");
  DateTime c;
  c.setTime(200, 2, -60, 0);
  // Builds the text for the old value first. If the assignment kept it, the last check would see
  // 0000000200002.
  c.number();
  c = a;
  EXPECT_TRUE(c == a);
  EXPECT_STREQ(c.number(), "0000000100001");
}

}  // namespace
