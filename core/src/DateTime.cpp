#include "core/DateTime.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The run-time library this format comes from converts 0 to 3000-12-31
// 23:59:59 UTC; other times count as not convertible.
constexpr KQint64 lastConvertibleC = 32535215999;

KQint64 systemClock() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::atomic<kqutl::DateTime::ClockFunction> clockS{&systemClock};

struct ZoneFacts {
  KQint16 minutesWest;
  KQint16 observesDst;
};

// tzset rewrites the zone globals it then hands out: one thread at a time.
std::mutex zoneMutexS;

ZoneFacts currentZone() {
  const std::lock_guard<std::mutex> lock(zoneMutexS);
  ::tzset();
  return {KQint16(::timezone / 60), KQint16(::daylight != 0 ? 1 : 0)};
}

}  // namespace

namespace kqutl {

struct DateTime::Texts {
  std::ostringstream formatter;
  std::string numberText;
  std::string isoText;
};

DateTime::DateTime() {
  const ZoneFacts zone = currentZone();
  timezoneM = zone.minutesWest;
  dstflagM = zone.observesDst;
}

DateTime::DateTime(const DateTime& otherA)
    : timeM(otherA.timeM), millitmM(otherA.millitmM), timezoneM(otherA.timezoneM), dstflagM(otherA.dstflagM) {}

DateTime& DateTime::operator=(const DateTime& otherA) {
  timeM = otherA.timeM;
  millitmM = otherA.millitmM;
  timezoneM = otherA.timezoneM;
  dstflagM = otherA.dstflagM;
  textsM.reset();
  return *this;
}

DateTime::~DateTime() = default;

bool DateTime::operator==(const DateTime& otherA) const {
  return timeM == otherA.timeM && millitmM == otherA.millitmM && timezoneM == otherA.timezoneM &&
         dstflagM == otherA.dstflagM;
}

void DateTime::setClockS(ClockFunction clockA) { clockS = clockA != nullptr ? clockA : &systemClock; }

void DateTime::now() {
  const KQint64 ms = clockS.load()();
  timeM = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  millitmM = KQuint16(ms - timeM * 1000);
  const ZoneFacts zone = currentZone();
  timezoneM = zone.minutesWest;
  struct tm local{};
  const ::time_t t = ::time_t(timeM);
  dstflagM = KQint16(::localtime_r(&t, &local) != nullptr && local.tm_isdst > 0 ? 1 : 0);
  textsM.reset();
}

void DateTime::setTime(int tA, unsigned short msA, short tzA, short dstA) {
  timeM = tA;
  millitmM = msA;
  timezoneM = tzA;
  dstflagM = dstA;
  textsM.reset();
}

void DateTime::setTime_t(KQint64 tA) {
  timeM = tA;
  millitmM = 0;
  const ZoneFacts zone = currentZone();
  timezoneM = zone.minutesWest;
  dstflagM = zone.observesDst;
  textsM.reset();
}

bool DateTime::localTime(struct tm& tmA) const {
  if (timeM < 0 || timeM > lastConvertibleC) return false;
  const ::time_t t = ::time_t(timeM);
  return ::localtime_r(&t, &tmA) != nullptr;
}

DateTime::Texts& DateTime::texts() const {
  if (!textsM) textsM = std::make_unique<Texts>();
  return *textsM;
}

int DateTime::localField(int tm::*fieldA) const {
  struct tm local{};
  localTime(local);
  return local.*fieldA;
}

int DateTime::year() const { return localField(&tm::tm_year) + 1900; }
int DateTime::month() const { return localField(&tm::tm_mon) + 1; }
int DateTime::day() const { return localField(&tm::tm_mday); }
int DateTime::hour() const { return localField(&tm::tm_hour); }
int DateTime::minute() const { return localField(&tm::tm_min); }
int DateTime::second() const { return localField(&tm::tm_sec); }

int DateTime::dateToNumber() const { return dateToNumber(unsigned(day()), unsigned(month()), unsigned(year())); }

int DateTime::dateToNumber(unsigned dayA, unsigned monthA, unsigned yearA) {
  return int(yearA * 10000 + monthA * 100 + dayA);
}

int DateTime::age() const {
  DateTime today;
  today.now();
  return age(unsigned(today.dateToNumber()), unsigned(dateToNumber()));
}

int DateTime::age(unsigned todayA, unsigned birthA) { return int(KQuint32(todayA - birthA) / 10000); }

const char* DateTime::number() const {
  Texts& t = texts();
  t.formatter.clear();
  t.formatter.str("");
  t.formatter.fill('0');
  t.formatter << std::setw(10) << timeM << std::setw(3) << millitmM;
  t.numberText = t.formatter.str();
  return t.numberText.c_str();
}

const char* DateTime::shortIsoDateTimeString() const {
  Texts& t = texts();
  struct tm local{};
  if (!localTime(local)) {
    t.isoText.clear();
    return t.isoText.c_str();
  }
  t.formatter.clear();
  t.formatter.str("");
  t.formatter.fill('0');
  t.formatter << local.tm_year + 1900 << '-' << std::setw(2) << local.tm_mon + 1 << '-' << std::setw(2)
              << local.tm_mday << ' ' << std::setw(2) << local.tm_hour << ':' << std::setw(2) << local.tm_min
              << ':' << std::setw(2) << local.tm_sec;
  t.isoText = t.formatter.str();
  return t.isoText.c_str();
}

std::ostream& DateTime::write(std::ostream& sA) const {
  static constexpr const char* daysC[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* monthsC[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm local{};
  if (!localTime(local)) return sA << "invalid time value";
  // The day of the month in two digits, as the original run time writes it.
  char head[32];
  std::snprintf(head, sizeof head, "%s %s %02d %02d:%02d:%02d", daysC[local.tm_wday], monthsC[local.tm_mon],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  sA.fill('0');
  return sA << head << '.' << std::setw(3) << millitmM << ' ' << std::setw(4) << local.tm_year + 1900;
}

std::ostream& operator<<(std::ostream& sA, const DateTime& timeA) { return timeA.write(sA); }

}  // namespace kqutl
