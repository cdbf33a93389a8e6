// The toolkit's log slot: one per library that carries the toolkit. Its file
// name is stamped with the local time when the library is loaded; nothing in
// the system opens it, and a slot that was opened is closed at unload. The
// slot is written only at load and unload.
#pragma once

#include <cstdint>
#include <cstdio>

namespace Nuvx {

struct ToolkitLogSlot {
  char logFileName[512];
  std::FILE* logFile;
  bool logOpen;
};

// This library's slot.
ToolkitLogSlot& toolkitLog();

// Seconds since 1970; the clock the log name is stamped with.
using ToolkitClock = std::int64_t (*)();

// Formats "nuvlLOG.<year>.<month>.<day>.<hour>.<minute>.<second>.txt" (no
// leading zeros) from the clock's local time into the slot; true on success.
bool writeLogFileName(ToolkitLogSlot& slotA, ToolkitClock clockA);
// The same for this library's slot and the current time.
bool writeLogFileName();
// Flushes and closes an open log; returns whether it was open.
bool closeLog(ToolkitLogSlot& slotA);
bool closeLog();

}  // namespace Nuvx
