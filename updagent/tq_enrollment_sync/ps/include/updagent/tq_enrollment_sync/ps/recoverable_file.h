// One small file replaced and read so that a crash at any moment leaves the last
// committed content readable. A write puts the new content in "<path>.tmp" and
// flushes it, moves the current file to "<path>.old" (dropping an older one), and
// renames the ".tmp" file to the path (the commit). A read that finds the path
// missing but "<path>.old" present moves the ".old" file back first.
//
// What a read returns for each mix of companions a crash can leave (the ".tmp"
// file, whole or partial, is never read):
//
//   path      ".old"    read returns
//   absent    absent    FileNotFound: nothing was ever committed
//   X         absent    X
//   X         Y         X (Y is the value committed before X)
//   absent    Y         Y, after renaming ".old" back to the path; only a write
//                       cut between its two renames leaves this, so Y is the
//                       newest committed value
//
// Every state a cut-short write or read leaves is one of these rows, and the next
// write starts correctly from each of them.
//
// Concurrency: writes through one instance are serialised; writers of one path
// from several instances must serialise themselves. Read takes no lock.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/pserr/pserr.h"
#include "updagent/tq_enrollment_sync/ps/file_system.h"

namespace updagent::tq_enrollment_sync::ps {

// Short names of the recoverable file's errors.
inline constexpr std::string_view ErrFileWrite = "ErrFileWrite";
inline constexpr std::string_view ErrFileRead = "ErrFileRead";
inline constexpr std::string_view FileNotFound = "FileNotFound";

class RecoverableFile {
 public:
  // REQUIRES: `fileSystem` outlives the instance.
  RecoverableFile(FileSystem& fileSystem, std::string path);
  RecoverableFile(const RecoverableFile&) = delete;
  RecoverableFile& operator=(const RecoverableFile&) = delete;

  // The committed content into `content`.
  pserr::PacketStoreError Read(std::string& content);
  pserr::PacketStoreError Write(std::string_view data);
  // True when the path or its ".old" companion exists; the error of the question
  // about the ".old" companion otherwise.
  Result<bool> Exists();

 private:
  Error writeToTempFile(std::string_view data);
  Error createBackup();
  Error commit();

  std::mutex fl_;
  FileSystem& fileSystem_;
  const std::string fPath_;
  const std::string tempFilePath_;
  const std::string oldFilePath_;
};

// Writes all bytes to the open file and flushes them to stable storage.
Error writeAndSyncDataToFile(WritableFile& file, std::string_view data);

}  // namespace updagent::tq_enrollment_sync::ps
