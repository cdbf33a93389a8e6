#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

// Whether `path` exists: none when the question itself failed.
Result<bool> existsAt(FileSystem& fs, const std::string& path) {
  auto status = fs.Stat(path);
  if (!status.ok()) return status.error();
  return status->has_value();
}

pserr::PacketStoreError readError(std::string message, const Error& cause) {
  return pserr::PacketStoreError(std::string(ErrFileRead), std::move(message), cause);
}

}  // namespace

RecoverableFile::RecoverableFile(FileSystem& fileSystem, std::string path)
    : fileSystem_(fileSystem),
      fPath_(std::move(path)),
      tempFilePath_(fPath_ + ".tmp"),
      oldFilePath_(fPath_ + ".old") {}

Error writeAndSyncDataToFile(WritableFile& file, std::string_view data) {
  if (auto error = file.Write(data)) return error;
  return file.Sync();
}

Error RecoverableFile::writeToTempFile(std::string_view data) {
  auto file = fileSystem_.Create(tempFilePath_);
  if (!file.ok()) return file.error();
  if (auto error = writeAndSyncDataToFile(**file, data)) {
    (*file)->Close();
    return error;
  }
  return (*file)->Close();
}

Error RecoverableFile::createBackup() {
  const auto oldExists = existsAt(fileSystem_, oldFilePath_);
  const auto targetExists = existsAt(fileSystem_, fPath_);
  const bool hasOld = oldExists.ok() && *oldExists;
  const bool hasTarget = targetExists.ok() && *targetExists;
  if (hasOld && hasTarget) fileSystem_.Remove(oldFilePath_);  // a failure shows in the rename
  if (hasTarget) return fileSystem_.Rename(fPath_, oldFilePath_);
  return {};
}

Error RecoverableFile::commit() { return fileSystem_.Rename(tempFilePath_, fPath_); }

pserr::PacketStoreError RecoverableFile::Write(std::string_view data) {
  std::lock_guard lock(fl_);
  Error error = writeToTempFile(data);
  if (!error) error = createBackup();
  if (!error) error = commit();
  if (error) return pserr::PacketStoreError(std::string(ErrFileWrite), "error while writing file", error);
  return {};
}

pserr::PacketStoreError RecoverableFile::Read(std::string& content) {
  auto target = existsAt(fileSystem_, fPath_);
  if (!target.ok()) return readError("error while checking if file present", target.error());
  auto old = existsAt(fileSystem_, oldFilePath_);
  if (!old.ok()) return readError("error while checking if old file present", old.error());
  if (!*target && *old) {
    fileSystem_.Rename(oldFilePath_, fPath_);  // a failure shows in the next question
    target = existsAt(fileSystem_, fPath_);
    if (!target.ok()) return readError("error while checking if file present", target.error());
  }
  if (!*target) {
    return pserr::PacketStoreError(std::string(FileNotFound), "error while reading file, file not found");
  }
  auto bytes = fileSystem_.ReadFile(fPath_);
  if (!bytes.ok()) return readError("error while reading file", bytes.error());
  content = std::move(*bytes);
  return {};
}

Result<bool> RecoverableFile::Exists() {
  auto target = existsAt(fileSystem_, fPath_);
  if (target.ok() && *target) return true;
  return existsAt(fileSystem_, oldFilePath_);
}

}  // namespace updagent::tq_enrollment_sync::ps
