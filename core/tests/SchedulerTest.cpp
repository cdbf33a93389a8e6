#include "core/Scheduler.h"

#include "TestSupport.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using kqutl::Scheduler;
constexpr KQuint16 W = Scheduler::wildcardS;

KQint64 localAt(int yearA, int monthA, int dayA, int hourA, int minuteA, int secondA = 0) {
  tm t{};
  t.tm_year = yearA - 1900;
  t.tm_mon = monthA - 1;
  t.tm_mday = dayA;
  t.tm_hour = hourA;
  t.tm_min = minuteA;
  t.tm_sec = secondA;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(Scheduler, NextRunTimes) {
  coretest::ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    Scheduler::SchedData schedule;  // minute, hour, day, month, weekday
    KQint64 now;
    KQint64 expected;
  } cases[] = {
      {{30, W, W, W, W}, localAt(2012, 1, 17, 10, 15, 42), localAt(2012, 1, 17, 10, 30)},
      {{30, W, W, W, W}, localAt(2012, 1, 17, 10, 30, 0), localAt(2012, 1, 17, 11, 30)},
      {{30, W, W, W, W}, localAt(2012, 1, 17, 23, 45), localAt(2012, 1, 18, 0, 30)},
      {{30, W, W, W, W}, localAt(2012, 1, 31, 23, 45), localAt(2012, 2, 1, 0, 30)},
      {{0, 8, W, W, W}, localAt(2012, 1, 17, 9, 0), localAt(2012, 1, 18, 8, 0)},
      {{0, 8, W, W, W}, localAt(2012, 1, 17, 7, 0), localAt(2012, 1, 17, 8, 0)},
      {{0, 8, W, W, W}, localAt(2012, 1, 31, 9, 0), localAt(2012, 2, 1, 8, 0)},
      {{0, 8, W, W, W}, localAt(2012, 2, 29, 9, 0), localAt(2012, 3, 1, 8, 0)},
      {{0, 8, W, W, W}, localAt(2012, 12, 31, 9, 0), localAt(2013, 1, 1, 8, 0)},
      {{0, 0, 31, W, W}, localAt(2012, 4, 10, 12, 0), localAt(2012, 5, 1, 0, 0)},
      {{0, 6, 1, 3, W}, localAt(2012, 1, 20, 12, 0), localAt(2012, 3, 1, 6, 0)},
      {{0, 6, 1, 3, W}, localAt(2012, 3, 2, 12, 0), localAt(2013, 3, 1, 6, 0)},
      {{15, 9, W, W, 1}, localAt(2012, 1, 16, 10, 0), localAt(2012, 1, 23, 9, 15)},  // Monday after the time
      {{15, 9, W, W, 1}, localAt(2012, 1, 16, 8, 0), localAt(2012, 1, 16, 9, 15)},   // Monday before it
      {{15, 9, W, W, 1}, localAt(2012, 1, 14, 10, 0), localAt(2012, 1, 16, 9, 15)},  // Saturday
      {{15, W, W, W, 0}, localAt(2012, 1, 14, 10, 0), localAt(2012, 1, 15, 0, 15)},  // wildcard hour: midnight
      {{0, 2, W, W, W}, localAt(2012, 3, 24, 12, 0), localAt(2012, 3, 25, 3, 0)},    // 02:00 does not exist that day
  };
  const Scheduler scheduler;
  for (const Case& c : cases) {
    EXPECT_EQ(scheduler.calcTime(c.schedule, c.now), c.expected)
        << c.schedule.minute << " " << c.schedule.hour << " " << c.schedule.day << " " << c.schedule.month << " "
        << c.schedule.weekday << " now " << c.now;
  }
}

TEST(Scheduler, FieldsOutOfRangeAreRefused) {
  const Scheduler scheduler;
  const Scheduler::SchedData bad[] = {{W, W, W, W, W}, {60, W, W, W, W}, {0, 24, W, W, W}, {0, W, 0, W, W},
                                      {0, W, 32, W, W}, {0, W, W, 13, W}, {0, W, W, 0, W},  {0, W, W, W, 7}};
  for (const Scheduler::SchedData& s : bad) {
    EXPECT_THROW(scheduler.calcTime(s, 1326807544), kqxcp::Exception)
        << s.minute << " " << s.hour << " " << s.day << " " << s.month << " " << s.weekday;
  }
}

TEST(Scheduler, CalendarSteps) {
  const Scheduler scheduler;
  EXPECT_EQ(scheduler.wildcard(), 0xFFFF);
  for (unsigned year : {2000u, 2012u, 2400u}) EXPECT_TRUE(scheduler.isLeapYear(year)) << year;
  for (unsigned year : {1900u, 2011u, 2100u}) EXPECT_FALSE(scheduler.isLeapYear(year)) << year;
  EXPECT_EQ(scheduler.remainingSec(1090, 1000), 90.0);

  tm t{};
  t.tm_year = 112;  // 2012
  t.tm_mon = 0;
  t.tm_mday = 31;
  scheduler.incTmDay(t, 1);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 1);
  t.tm_mon = 3;  // 30 April + 1 stays 31 April for the conversion to normalise
  t.tm_mday = 30;
  scheduler.incTmDay(t, 1);
  EXPECT_EQ(t.tm_mon, 3);
  EXPECT_EQ(t.tm_mday, 31);
  t.tm_mon = 11;
  t.tm_mday = 30;
  scheduler.incTmDay(t, 10);
  EXPECT_EQ(t.tm_year, 113);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 9);
}

}  // namespace
