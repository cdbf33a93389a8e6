// Event-log sources of the service manager: each source writes its error,
// warning and information events, one line each, to a file of its own under
// the state folder (eventlog/<source>.log).
//
// An EventLog may be used from several threads: each event is one append.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/svc/service.h"
#include "platform/syserr.h"

namespace platform::svc {

enum EventType : std::uint32_t { kEventError = 1, kEventWarning = 2, kEventInformation = 4 };

struct Event {
  std::string time;  // UTC, ISO 8601
  EventType type = kEventInformation;
  std::uint32_t eventId = 0;
  std::string message;
};

// Registers `source` for the event types in `types` (a mask of EventType).
// Error 183 when it is registered already.
SysError InstallEventSource(const std::filesystem::path& root, const std::string& source, std::uint32_t types);
// Error 2 when it is not registered. Its events stay.
SysError RemoveEventSource(const std::filesystem::path& root, const std::string& source);
bool EventSourceExists(const std::filesystem::path& root, const std::string& source);
// The events written by `source`, oldest first (none when it has written none).
SysResult<std::vector<Event>> ReadEvents(const std::filesystem::path& root, const std::string& source);

class EventLog {
 public:
  // Opens the writer of `source`; the source need not be registered.
  static SysResult<EventLog> Open(const std::string& source, const std::filesystem::path& root = DefaultRoot());

  EventLog(EventLog&& other) noexcept;
  EventLog& operator=(EventLog&& other) noexcept;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();

  SysError Error(std::uint32_t eventId, std::string_view message) { return Write(kEventError, eventId, message); }
  SysError Warning(std::uint32_t eventId, std::string_view message) {
    return Write(kEventWarning, eventId, message);
  }
  SysError Info(std::uint32_t eventId, std::string_view message) {
    return Write(kEventInformation, eventId, message);
  }
  SysError Write(EventType type, std::uint32_t eventId, std::string_view message);
  void Close();

 private:
  explicit EventLog(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform::svc
