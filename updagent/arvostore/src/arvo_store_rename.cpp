// Moving one record's file set in place of another's.
#include "updagent/arvostore/arvo_store.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvostore {
namespace {

Error renameError(const std::string& from, const std::string& to, const Error& cause) {
  return Error("error renaming " + from + " to " + to + ": " + cause.Text());
}

}  // namespace

Error ArvoStore::Rename(std::string_view sourcePath, std::string_view destinationPath) {
  std::lock_guard lock(mutx_);
  if (auto refused = refuseUnknown(sourcePath)) return refused;
  if (auto refused = refuseUnknown(destinationPath)) return refused;
  const RecordFiles source = FilesOf(sourcePath);
  const RecordFiles destination = FilesOf(destinationPath);
  const bool haveCurrent = fs_->Exists(source.current);
  if (!haveCurrent && !fs_->Exists(source.backup)) {
    return Error("neither " + source.current + " or " + source.backup + " found to rename to " +
                 destination.current);
  }
  // Both paths now name other content than any record cached under them.
  objCache_->Del(std::string(sourcePath));
  objCache_->Del(std::string(destinationPath));
  if (auto error = fs_->Remove(destination.old)) return error;
  if (fs_->Exists(destination.current)) {
    if (auto error = fs_->Rename(destination.current, destination.old)) {
      return renameError(destination.current, destination.old, error);
    }
  }
  if (auto error = fs_->Remove(destination.backup)) return error;
  if (auto error = fs_->Remove(source.old)) {
    storelog::Error("error deleting " + source.old + ": " + error.Text());
  }
  const std::string& moved = haveCurrent ? source.current : source.backup;
  if (auto error = fs_->Rename(moved, destination.current)) {
    return renameError(moved, destination.current, error);
  }
  return moveBackupAfterRename(source, destination);
}

// Gives the renamed record a backup: the source's own when it can be moved, else a copy.
Error ArvoStore::moveBackupAfterRename(const RecordFiles& source, const RecordFiles& destination) {
  if (!fs_->Exists(source.backup)) return copyForBackup(destination.current, destination.backup);
  auto error = fs_->Rename(source.backup, destination.backup);
  if (!error) return {};
  storelog::Error(renameError(source.backup, destination.backup, error).Text());
  if (auto copyError = copyForBackup(destination.current, destination.backup)) return copyError;
  if (auto removeError = fs_->Remove(source.backup)) {
    storelog::Error(renameError(source.backup, destination.backup, removeError).Text());
  }
  return {};
}

Error ArvoStore::copyForBackup(const std::string& source, const std::string& destination) {
  auto bytes = fs_->ReadFile(source);
  if (!bytes.ok()) {
    return Error("error copying " + source + " to " + destination + ": error reading " + source +
                 " for creating bkp " + destination + " for renamed file: " + bytes.error().Text());
  }
  if (auto error = fs_->WriteFile(destination, *bytes)) {
    return Error("error copying " + source + " to " + destination + ": error creating bkp " +
                 destination + " for renamed file: " + error.Text());
  }
  return {};
}

}  // namespace updagent::arvostore
