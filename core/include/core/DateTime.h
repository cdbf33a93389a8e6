// A point in time: seconds since 1970-01-01 00:00:00 UTC (signed 64-bit, -1
// undefined), milliseconds and the zone facts of the moment it was taken.
// Gives local calendar fields, the numeric date YYYYMMDD, ages, a number
// text, a short ISO text and the log-line form that stamps log records.
// The clock that now() reads can be replaced (setClockS) so that callers
// that depend on the time can be tested.
// One object serves one thread at a time: the text members rewrite caches.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <memory>
#include <string>

struct tm;

namespace kqutl {

class DateTime {
public:
  // Milliseconds since 1970-01-01 00:00:00 UTC.
  using ClockFunction = KQint64 (*)();

  DateTime();
  DateTime(const DateTime& otherA);
  DateTime& operator=(const DateTime& otherA);
  ~DateTime();

  bool operator==(const DateTime& otherA) const;

  void now();
  void setTime(int tA, unsigned short msA, short tzA, short dstA);
  void setTime_t(KQint64 tA);
  KQint64 time_t() const { return timeM; }
  bool isDefined() const { return timeM != -1; }

  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;
  int millisecond() const { return millitmM; }
  short timezone() const { return timezoneM; }
  short dstflag() const { return dstflagM; }

  int dateToNumber() const;
  static int dateToNumber(unsigned dayA, unsigned monthA, unsigned yearA);
  int age() const;
  static int age(unsigned todayA, unsigned birthA);

  // Seconds in at least 10 digits and milliseconds in 3, e.g. 1000000000007.
  const char* number() const;
  // "2012-01-17 14:39:04"; empty when the time cannot be converted.
  const char* shortIsoDateTimeString() const;
  // "Tue Jan 17 14:39:04.007 2012", or "invalid time value".
  std::ostream& write(std::ostream& sA) const;

  // nullptr restores the system clock. Process-wide.
  static void setClockS(ClockFunction clockA);

private:
  struct Texts;
  bool localTime(struct tm& tmA) const;
  int localField(int tm::*fieldA) const;
  Texts& texts() const;

  KQint64 timeM = -1;
  KQuint16 millitmM = 0;
  KQint16 timezoneM = 0;
  KQint16 dstflagM = 0;
  mutable std::unique_ptr<Texts> textsM;
};

std::ostream& operator<<(std::ostream& sA, const DateTime& timeA);

}  // namespace kqutl
