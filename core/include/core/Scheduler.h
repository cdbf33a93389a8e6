// When a recurring job runs next: a time-table record (minute, hour, day of
// month, month, day of week; each but the minute may be the wildcard) and
// the current time give the next matching local time, seconds 0, as seconds
// since 1970. Holds no data; reentrant.
#pragma once

#include "core/KQtypes.h"

#include <ctime>

namespace kqutl {

class Scheduler {
public:
  static const KQuint16 wildcardS = 0xFFFF;

  struct SchedData {
    KQuint16 minute = 0;
    KQuint16 hour = wildcardS;
    KQuint16 day = wildcardS;
    KQuint16 month = wildcardS;
    KQuint16 weekday = wildcardS;  // 0 Sunday to 6
  };

  KQuint16 wildcard() const { return wildcardS; }
  bool isLeapYear(unsigned yearA) const;
  // Adds days to a broken-down date; a day of 29 to 31 beyond its month's
  // length is left for mktime to normalise.
  void incTmDay(tm& tA, unsigned short nA) const;
  // Throws kqxcp::Exception for a field outside its range; the minute
  // cannot be the wildcard.
  KQint64 calcTime(const SchedData& sA, const KQint64& nowA) const;
  double remainingSec(KQint64 targetA, const KQint64& nowA) const;

private:
  int daysInMonth(const tm& tA) const;
  void calcWithoutWeekday(const SchedData& sA, const tm& nowA, tm& tA) const;
  void calcWithWeekday(const SchedData& sA, tm& tA) const;
};

}  // namespace kqutl
