// Undoing a change that spans several records: their file sets as bytes.
#include "updagent/arvostore/arvo_store.h"

namespace updagent::arvostore {

Result<FileSetSnapshot> ArvoStore::SnapshotFiles(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutx_);
  FileSetSnapshot snapshot;
  snapshot.paths = paths;
  for (const std::string& path : paths) {
    if (auto refused = refuseUnknown(path)) return refused;
    const RecordFiles files = FilesOf(path);
    // Backup and old copy first, so that a restore puts the current file back last.
    for (const std::string* file : {&files.backup, &files.old, &files.current}) {
      if (fs_->IsAbsent(*file)) {
        snapshot.files.emplace_back(*file, std::nullopt);
        continue;
      }
      auto bytes = fs_->ReadFile(*file);
      if (!bytes.ok()) return bytes.error();
      snapshot.files.emplace_back(*file, std::move(*bytes));
    }
  }
  return snapshot;
}

Error ArvoStore::RestoreFiles(const FileSetSnapshot& snapshot) {
  std::lock_guard lock(mutx_);
  Error first;
  for (const auto& [file, bytes] : snapshot.files) {
    Error error = bytes ? fs_->WriteFile(file, *bytes) : fs_->Remove(file);
    if (error && !first) first = error;
  }
  for (const std::string& path : snapshot.paths) objCache_->Del(path);
  return first;
}

}  // namespace updagent::arvostore
