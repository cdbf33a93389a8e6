// The launcher's log: records with a level, a target and a message, written by the
// one process-wide logger that initialize() installs. Before that, records go nowhere.
//
// Safe for concurrent use: each record is formatted, written and flushed whole under
// the logger's lock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace launcher::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

inline constexpr std::string_view kTargetMain = "launcherwindows";
inline constexpr std::string_view kTargetInit = "launcherwindows::init";
inline constexpr std::string_view kTargetService = "launcherwindows::zorviks_service";

// Where formatted records go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view record) = 0;
};

// A moment in local time: the instant and the offset of local time from UTC.
struct LocalTime {
  std::chrono::system_clock::time_point instant;
  std::chrono::seconds utcOffset;
};
using Clock = std::function<LocalTime()>;
LocalTime localNow();

// "<ISO 8601 local time with nanoseconds and offset> <LEVEL> <target> - <message>\r\n\n"
std::string formatRecord(const LocalTime& time, Level level, std::string_view target, std::string_view message);

// Installs a logger that writes records up to `maxLevel` to `sink`, replacing any earlier one.
void install(std::unique_ptr<Sink> sink, Level maxLevel = Level::Info, Clock clock = localNow);

bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }

inline constexpr const char* kLogFolder = "launcher-logs";

// The launcher log file: <installation directory>/launcher-logs/launcher.log.
std::filesystem::path logFilePath(const std::filesystem::path& installDir);

// Opens <installDir>/launcher-logs/<name> for writing, created or emptied, without
// following a link at the folder or the file, and never blocking: anything there
// but a regular file with no other hard link is refused. -1 with errno on failure.
int openLogFile(const std::filesystem::path& installDir, const char* name);
// Why openLogFile failed with `error`, in words.
std::string openFailureText(int error);

// Records written to `fd`, which the sink owns and closes, naming the file `path`.
// When a write fails (a full disk, say), one line on standard error says why, and
// that record and every later one go to standard error.
std::unique_ptr<Sink> makeFileSink(int fd, std::filesystem::path path);

// Installs the launcher's logger at Info over the log file below `installDir`, creating
// its folders and emptying the file. When the file cannot be opened, or a write to it
// fails, the records go to standard error instead, after one line there that says why.
void initialize(const std::filesystem::path& installDir);
// The same below the running executable's installation directory.
void initialize();

}  // namespace launcher::log
