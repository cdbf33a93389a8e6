// An open file with positional reads and writes (pread/pwrite), used for
// seeds, assembly targets and index files.
//
// One File may be used by several threads at once for positional I/O; the
// sequential Reader/Writer adapters below belong to one thread.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "updagent/desync/io.h"
#include "updagent/error.h"

namespace updagent::desync {

// The text of a failed file-system call: "<op> <path>: <reason>". A missing
// file carries the short name "ErrNotExist".
Error OSError(const std::string& op, const std::string& path, int errnum);

class File {
 public:
  File() = default;
  // Opens with open(2) flags, e.g. O_RDONLY or O_RDWR | O_CREAT | O_TRUNC.
  static Result<File> Open(const std::string& path, int flags, mode_t mode = 0644);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  // The path as opened, as messages name the file.
  const std::string& Name() const { return path_; }

  // Fills buf from `offset`; ErrEOF() when the file ends before buf is full.
  Error ReadAt(std::span<uint8_t> buf, uint64_t offset) const;
  Error WriteAt(std::span<const uint8_t> buf, uint64_t offset) const;
  Error Truncate(uint64_t length) const;
  Result<uint64_t> Size() const;
  Error Close();

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Sequential stream adapters over an open file (which must outlive them).
class FileReader final : public Reader {
 public:
  explicit FileReader(const File& f) : file_(f) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;

 private:
  const File& file_;
  uint64_t pos_ = 0;
};

class FileWriter final : public Writer {
 public:
  explicit FileWriter(const File& f) : file_(f) {}
  Result<size_t> Write(std::span<const uint8_t> buf) override;

 private:
  const File& file_;
  uint64_t pos_ = 0;
};

}  // namespace updagent::desync
