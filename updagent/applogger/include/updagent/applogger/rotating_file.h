// A log file rotated by size: when a write would make it larger than the
// limit, it is moved to "<name>-<UTC yyyy-mm-ddThh-mm-ss.mmm><ext>", optionally
// gzip-compressed to that name plus ".gz", and backups older than the age limit
// (judged by the time in their names) are deleted. The file and its folder are
// created at the first write; an existing file is appended to.
// Safe for concurrent use: writes are serialised.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "updagent/applogger/sink.h"
#include "updagent/format/time.h"

namespace updagent::applogger {

class RotatingFile : public Sink {
 public:
  struct Options {
    std::string path;
    std::int64_t maxBytes = 0;  // 0: 100 MiB
    std::int32_t maxAgeDays = 0;  // 0: backups are kept
    bool compress = false;
    std::function<format::Time()> now;  // default: the system clock
  };

  explicit RotatingFile(Options options);
  ~RotatingFile() override;
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  updagent::Error Write(std::string_view bytes) override;
  updagent::Error Sync() override;

  // "<name>-<time><ext>" for a rotation at `when`.
  static std::string BackupName(const std::string& path, const format::Time& when);

 private:
  updagent::Error OpenForAppend(std::size_t pendingBytes);
  updagent::Error OpenNew();
  updagent::Error Rotate();
  // Deletes backups past the age limit and compresses the others when configured.
  void TidyBackups();

  Options options_;
  std::mutex mutex_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// Compresses `source` into `target` in gzip format.
updagent::Error GzipFile(const std::string& source, const std::string& target);

}  // namespace updagent::applogger
