#include "platform/svc/eventlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

#include "files.h"
#include "layout.h"

namespace platform::svc {
namespace {

std::filesystem::path SourceFile(const std::filesystem::path& root, const std::string& source) {
  return EventLogFolder(root) / (source + ".source");
}

std::filesystem::path EventFile(const std::filesystem::path& root, const std::string& source) {
  return EventLogFolder(root) / (source + ".log");
}

std::string_view TypeName(EventType type) {
  switch (type) {
    case kEventError: return "Error";
    case kEventWarning: return "Warning";
    default: return "Information";
  }
}

std::string UtcNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[40];
  std::size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  snprintf(text + n, sizeof text - n, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

// One event per line: time, type, id and message separated by tabs.
std::string Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '\r') escaped += "\\r";
    else if (c == '\t') escaped += "\\t";
    else escaped += c;
  }
  return escaped;
}

std::string Unescape(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      plain += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

std::optional<Event> ParseEvent(std::string_view line) {
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    parts[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  parts[3] = line;
  Event event;
  event.time = parts[0];
  event.type = parts[1] == "Error" ? kEventError : parts[1] == "Warning" ? kEventWarning : kEventInformation;
  std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), event.eventId);
  event.message = Unescape(parts[3]);
  return event;
}

}  // namespace

SysError InstallEventSource(const std::filesystem::path& root, const std::string& source, std::uint32_t types) {
  if (SysError error = ValidateName(source)) return error;
  if (SysError error = CreateFolders(EventLogFolder(root))) return error;
  std::filesystem::path file = SourceFile(root, source);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return SysError::FromErrno(errno, "register event source " + source);
  fd.Reset();
  return WriteFileAtomically(file, FormatFields({{"types", std::to_string(types)}}));
}

SysError RemoveEventSource(const std::filesystem::path& root, const std::string& source) {
  if (SysError error = ValidateName(source)) return error;
  if (::unlink(SourceFile(root, source).c_str()) != 0) {
    return SysError::FromErrno(errno, "remove event source " + source);
  }
  return {};
}

bool EventSourceExists(const std::filesystem::path& root, const std::string& source) {
  return !ValidateName(source) && ::access(SourceFile(root, source).c_str(), F_OK) == 0;
}

SysResult<std::vector<Event>> ReadEvents(const std::filesystem::path& root, const std::string& source) {
  if (SysError error = ValidateName(source)) return error;
  SysResult<std::string> text = ReadWholeFile(EventFile(root, source));
  if (!text.ok()) {
    if (text.error().Code() == kErrorFileNotFound) return std::vector<Event>();
    return text.error();
  }
  std::vector<Event> events;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (std::optional<Event> event = ParseEvent(rest.substr(0, end))) events.push_back(std::move(*event));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return events;
}

SysResult<EventLog> EventLog::Open(const std::string& source, const std::filesystem::path& root) {
  if (SysError error = ValidateName(source)) return error;
  if (SysError error = CreateFolders(EventLogFolder(root))) return error;
  std::filesystem::path file = EventFile(root, source);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return SysError::FromErrno(errno, "open event log " + file.string());
  return EventLog(fd);
}

EventLog::EventLog(EventLog&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

EventLog& EventLog::operator=(EventLog&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

EventLog::~EventLog() { Close(); }

void EventLog::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

SysError EventLog::Write(EventType type, std::uint32_t eventId, std::string_view message) {
  std::string line = UtcNow() + '\t' + std::string(TypeName(type)) + '\t' + std::to_string(eventId) + '\t' +
                     Escape(message) + '\n';
  // One write per event, so that events of several writers never interleave.
  ssize_t written;
  do {
    written = ::write(fd_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return SysError::FromErrno(errno, "write event");
  if (static_cast<std::size_t>(written) != line.size()) return SysError::Win(kErrorDiskFull);
  return {};
}

}  // namespace platform::svc
