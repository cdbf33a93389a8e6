// Reading a record: current file, then backup (repairing the current file), then old copy.
#include "updagent/arvostore/arvo_store.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvostore {
namespace {

void logStoreReadFailure(const std::string& file, const Error& error) {
  storelog::Error("error reading " + file + " from store: " + error.Text());
}

void logRenameFailure(const std::string& from, const std::string& to, const Error& error) {
  storelog::Error("error renaming " + from + " to " + to + " : " + error.Text());
}

}  // namespace

Result<StoreObjectPtr> ArvoStore::Read(std::string_view path) { return read(std::string(path), true); }

Result<StoreObjectPtr> ArvoStore::ReadPlain(std::string_view path) {
  return read(std::string(path), false);
}

// The signature is checked before the body is decoded, so that unverified bytes
// never reach the decoder of a verified read.
Result<std::shared_ptr<IStoreObject>> ArvoStore::load(const std::string& path,
                                                      std::string_view bytes, bool verify) const {
  const auto [signature, body] = SplitSignedFile(bytes);
  if (verify) {
    auto keyType = catalogue_.KeyTypeOf(path);
    if (!keyType.ok()) return keyType.error();
    auto verified = signer_.Verify(body, signature, *keyType);
    if (!verified.ok()) return verified.error();
    if (!*verified) return Error("signature verificature un successful");
  }
  return catalogue_.GetStoreObject(path, body);
}

// Reads and loads one copy; failures are logged and given back.
Result<StoreObjectPtr> ArvoStore::loadCopy(const std::string& path, const std::string& file,
                                           bool verify) {
  auto bytes = fs_->ReadFile(file);
  if (!bytes.ok()) {
    storelog::Error("error reading " + file + ": " + bytes.error().Text());
    return bytes.error();
  }
  auto record = load(path, *bytes, verify);
  if (!record.ok()) {
    logStoreReadFailure(file, record.error());
    return record.error();
  }
  return StoreObjectPtr(std::move(*record));
}

Result<StoreObjectPtr> ArvoStore::read(const std::string& path, bool verify) {
  std::lock_guard lock(mutx_);
  if (auto refused = refuseUnknown(path)) return refused;
  if (auto cached = objCache_->Get(path); cached && cached->IsCacheAble()) return cached;
  const RecordFiles files = FilesOf(path);
  const auto found = [&](StoreObjectPtr record) -> Result<StoreObjectPtr> {
    if (verify && record->IsCacheAble()) objCache_->Put(path, record);
    return record;
  };
  if (fs_->Exists(files.current)) {
    if (auto record = loadCopy(path, files.current, verify); record.ok()) return found(*record);
  }
  if (fs_->Exists(files.backup)) {
    if (auto backup = fs_->ReadFile(files.backup); !backup.ok()) {
      storelog::Error("error reading " + files.backup + ": " + backup.error().Text());
    } else if (auto record = load(path, *backup, verify); !record.ok()) {
      logStoreReadFailure(files.backup, record.error());
    } else {
      repairFromBackup(files, *backup);
      return found(std::move(*record));
    }
  }
  if (fs_->Exists(files.old)) {
    if (auto bytes = fs_->ReadFile(files.old); bytes.ok()) {
      auto record = load(path, *bytes, verify);
      if (record.ok()) return found(std::move(*record));
      logStoreReadFailure(files.old, record.error());
    }
  }
  return Error("neither of current, bkp or old files found for " + files.current,
               std::string(FileNotFoundErr));
}

// Puts a good backup in place of the current file, keeping a backup copy through
// the restore copy. Failures are logged only: the record was loaded from the
// backup and is returned whatever happens to the repair.
void ArvoStore::repairFromBackup(const RecordFiles& files, const std::string& backupBytes) {
  if (fs_->Exists(files.restore)) {
    if (auto error = fs_->Remove(files.restore)) {
      logStoreReadFailure(files.backup, error);
      return;
    }
  }
  if (auto error = fs_->WriteFile(files.restore, backupBytes)) {
    logStoreReadFailure(files.backup, error);
    return;
  }
  if (auto error = fs_->Rename(files.backup, files.current)) {
    logRenameFailure(files.backup, files.current, error);
  }
  if (auto error = fs_->Rename(files.restore, files.backup)) {
    logRenameFailure(files.restore, files.backup, error);
  }
}

}  // namespace updagent::arvostore
