#include "imaging-toolkit/ToolkitLog.h"

#include <cstdlib>
#include <ctime>
#include <tuple>

#include "imaging-toolkit/ToolkitUtils.h"

namespace Nuvx {

namespace {

std::int64_t systemClock() {
  return currentTime(nullptr);
}

struct LogSlotInitialiser {
  ToolkitLogSlot slot{};
  LogSlotInitialiser() {
    // A failed stamp leaves an empty name; the slot is never opened anyway.
    std::ignore = writeLogFileName(slot, &systemClock);
    slot.logFile = nullptr;
    slot.logOpen = false;
  }
  // A destructor, not std::atexit: the library holding the slot may be
  // unloaded before the process ends. An unopened log is no error here.
  ~LogSlotInitialiser() { std::ignore = closeLog(slot); }
};

LogSlotInitialiser logSlotC;

}  // namespace

ToolkitLogSlot& toolkitLog() {
  return logSlotC.slot;
}

bool writeLogFileName(ToolkitLogSlot& slotA, ToolkitClock clockA) {
  const std::time_t now = std::time_t(clockA());
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  const int written = std::snprintf(slotA.logFileName, sizeof slotA.logFileName, "nuvlLOG.%d.%d.%d.%d.%d.%d.txt",
                                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec);
  return written > 0 && std::size_t(written) < sizeof slotA.logFileName;
}

bool writeLogFileName() {
  return writeLogFileName(toolkitLog(), &systemClock);
}

bool closeLog(ToolkitLogSlot& slotA) {
  if (!slotA.logOpen) return false;
  std::fflush(slotA.logFile);
  std::fclose(slotA.logFile);
  slotA.logFile = nullptr;
  slotA.logOpen = false;
  return true;
}

bool closeLog() {
  return closeLog(toolkitLog());
}

}  // namespace Nuvx
