#include "core/Scheduler.h"

#include "core/Exception.h"
#include "core/Throw.h"

#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// A field outside its range would be carried into the next larger field by
// the conversion and give a time nobody asked for.
void checkField(const char* nameA, KQuint16 valueA, unsigned lowA, unsigned highA, bool wildcardAllowedA,
                std::source_location whereA = std::source_location::current()) {
  if (valueA == kqutl::Scheduler::wildcardS && wildcardAllowedA) return;
  if (valueA >= lowA && valueA <= highA) return;
  kqxcp::throwError(std::string("Schedule field out of range: ") + nameA + " " + std::to_string(valueA), nullptr, {},
                    whereA);
}

}  // namespace

namespace kqutl {

bool Scheduler::isLeapYear(unsigned yearA) const {
  return (yearA % 4 == 0 && yearA % 100 != 0) || yearA % 400 == 0;
}

int Scheduler::daysInMonth(const tm& tA) const {
  switch (tA.tm_mon) {
    case 1: return isLeapYear(unsigned(tA.tm_year + 1900)) ? 29 : 28;
    case 3: case 5: case 8: case 10: return 30;
    default: return 31;
  }
}

void Scheduler::incTmDay(tm& tA, unsigned short nA) const {
  tA.tm_mday += nA;
  while (tA.tm_mday > 31) {
    tA.tm_mday -= daysInMonth(tA);
    if (++tA.tm_mon > 11) {
      tA.tm_mon = 0;
      ++tA.tm_year;
    }
  }
}

void Scheduler::calcWithoutWeekday(const SchedData& sA, const tm& nowA, tm& tA) const {
  bool carry = tA.tm_min >= sA.minute;
  tA.tm_min = sA.minute;
  if (sA.hour != wildcardS) {
    carry = tA.tm_hour > sA.hour || (tA.tm_hour == sA.hour && carry);
    tA.tm_hour = sA.hour;
  } else if (carry && ++tA.tm_hour > 23) {
    tA.tm_hour = 0;
  } else {
    carry = false;
  }
  if (sA.day != wildcardS) {
    carry = tA.tm_mday > sA.day || (tA.tm_mday == sA.day && carry);
    tA.tm_mday = sA.day;
  } else if (carry) {
    incTmDay(tA, 1);
    carry = false;
  }
  if (sA.month != wildcardS) {
    const int month = sA.month - 1;
    carry = tA.tm_mon > month || (tA.tm_mon == month && carry);
    tA.tm_mon = month;
    if (carry) ++tA.tm_year;
  } else if (carry && ++tA.tm_mon > 11) {
    tA.tm_mon = 0;
    ++tA.tm_year;
  }
  if (sA.day == wildcardS && tA.tm_mon != nowA.tm_mon) {
    tA.tm_mday = 1;
    if (sA.hour == wildcardS) tA.tm_hour = 0;
  }
}

void Scheduler::calcWithWeekday(const SchedData& sA, tm& tA) const {
  const int days = ((sA.weekday - tA.tm_wday) % 7 + 7) % 7;
  if (days > 0) {
    incTmDay(tA, static_cast<unsigned short>(days));
    tA.tm_min = sA.minute;
    tA.tm_hour = sA.hour == wildcardS ? 0 : sA.hour;
    if (sA.month != wildcardS) {
      const int month = sA.month - 1;
      if (tA.tm_mon > month) {
        tA.tm_mday = 1;
        ++tA.tm_year;
      }
      tA.tm_mon = month;
      std::mktime(&tA);
      incTmDay(tA, static_cast<unsigned short>(((sA.weekday - tA.tm_wday) % 7 + 7) % 7));
    }
    return;
  }
  bool carry = tA.tm_min >= sA.minute;
  tA.tm_min = sA.minute;
  if (sA.hour != wildcardS) {
    carry = tA.tm_hour > sA.hour || (tA.tm_hour == sA.hour && carry);
    tA.tm_hour = sA.hour;
  } else if (carry && ++tA.tm_hour > 23) {
    tA.tm_hour = 0;
  } else {
    carry = false;
  }
  if (carry) incTmDay(tA, 7);
}

KQint64 Scheduler::calcTime(const SchedData& sA, const KQint64& nowA) const {
  checkField("minute", sA.minute, 0, 59, false);
  checkField("hour", sA.hour, 0, 23, true);
  checkField("day", sA.day, 1, 31, true);
  checkField("month", sA.month, 1, 12, true);
  checkField("weekday", sA.weekday, 0, 6, true);
  const std::time_t now = std::time_t(nowA);
  tm current{};
  ::localtime_r(&now, &current);
  tm t = current;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  if (sA.weekday == wildcardS) {
    calcWithoutWeekday(sA, current, t);
  } else {
    calcWithWeekday(sA, t);
  }
  t.tm_isdst = -1;
  return KQint64(std::mktime(&t));
}

double Scheduler::remainingSec(KQint64 targetA, const KQint64& nowA) const { return double(targetA - nowA); }

}  // namespace kqutl
