// What the deployer compares: the entries of a release (a manifest) and a
// target folder, both behind small interfaces so tests can fake either.
// Paths inside the folder use the native separator; the entries' folder paths
// are their archive names cleaned into that form.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "updagent/error.h"

namespace updagent::deployer {

struct FileInfo {
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // permission bits
  std::time_t modTime = 0;
  bool isDir = false;
  bool isLink = false;  // a symbolic link in the folder (never followed)
};

// A byte stream; Read answers 0 at the end.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<std::size_t> Read(char* buffer, std::size_t size) = 0;
};

class ManifestEntry {
 public:
  virtual ~ManifestEntry() = default;
  virtual const std::string& ArchivePath() const = 0;
  virtual const std::string& FolderPath() const = 0;
  virtual const FileInfo& Info() const = 0;
  virtual Result<std::unique_ptr<Reader>> Open() const = 0;
};

using ManifestWalkFunc = std::function<Error(const ManifestEntry&)>;

class Manifest {
 public:
  virtual ~Manifest() = default;
  virtual Error Open() = 0;
  virtual void Close() = 0;
  virtual std::size_t Len() const = 0;
  // REQUIRES: Open succeeded and index < Len(). Entries are in path order (PathLess).
  virtual const ManifestEntry& Entry(std::size_t index) const = 0;
  // Every entry in the archive's stored order; the first error ends the walk.
  virtual Error Walk(const ManifestWalkFunc& function) = 0;
};

// Called for each visited path (relative, without a leading separator) with its
// information, or with the error met reading it. Sets `skipDir` to keep the
// walk out of a folder.
using FolderWalkFunc =
    std::function<Error(const std::string& path, const FileInfo& info, const Error& walkError, bool& skipDir)>;

class Folder {
 public:
  virtual ~Folder() = default;
  virtual Error CopyFile(Reader& reader, const std::string& path, std::uint32_t mode) = 0;
  virtual Error CopyFileFromFolder(const std::string& source, const std::string& target) = 0;
  virtual Error CreateDirectory(const std::string& path) = 0;
  virtual Error DeletePath(const std::string& path) = 0;
  virtual Result<std::unique_ptr<Reader>> Open(const std::string& path) = 0;
  virtual Error Rename(const std::string& from, const std::string& to) = 0;
  // Depth first, names of each folder in byte order, so the visit follows PathLess.
  virtual Error Walk(const FolderWalkFunc& function) = 0;
};

}  // namespace updagent::deployer
