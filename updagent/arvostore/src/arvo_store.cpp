#include "updagent/arvostore/arvo_store.h"

#include <filesystem>

namespace updagent::arvostore {
namespace {

// Text of a removal's outcome in the message of a failed Delete.
std::string outcomeText(const Error& error) { return error ? error.Text() : "<nil>"; }

}  // namespace

ArvoStore::ArvoStore(std::string basePath, const encrypter::IStoreSigner& signer,
                     std::shared_ptr<ObjCache> cache, const IStoreCatalogue& catalogue,
                     std::shared_ptr<FileSystem> fileSystem)
    : basePath_(std::move(basePath)),
      signer_(signer),
      objCache_(std::move(cache)),
      catalogue_(catalogue),
      fs_(std::move(fileSystem)) {}

std::unique_ptr<ArvoStore> NewArvoStore(std::string basePath, const encrypter::IStoreSigner& signer,
                                        std::shared_ptr<ObjCache> cache,
                                        const IStoreCatalogue& catalogue) {
  return std::make_unique<ArvoStore>(std::move(basePath), signer, std::move(cache), catalogue,
                                     NewPosixFileSystem());
}

std::pair<std::string_view, std::string_view> SplitSignedFile(std::string_view bytes) {
  const auto lineEnd = bytes.find("\r\n");
  if (lineEnd == std::string_view::npos) return {};
  return {bytes.substr(0, lineEnd), bytes.substr(lineEnd + 2)};
}

Error ArvoStore::refuseUnknown(std::string_view path) const {
  if (catalogue_.Recognises(path)) return {};
  return Error("unknown filename requested for read: " + std::string(path));
}

RecordFiles ArvoStore::FilesOf(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string current =
      (std::filesystem::path(basePath_) / std::filesystem::path(path)).lexically_normal().string();
  return {current, current + ".tmp", current + ".old", current + ".bkp", current + "bkp.tmp"};
}

Error ArvoStore::Write(StoreObjectPtr record, bool verifyAfterWrite, bool keepOld) {
  return write(record, verifyAfterWrite, keepOld, std::nullopt);
}

Error ArvoStore::WritePlain(StoreObjectPtr record, bool verifyAfterWrite,
                            std::string_view signature) {
  return write(record, verifyAfterWrite, true, signature);
}

Error ArvoStore::write(const StoreObjectPtr& record, bool verifyAfterWrite, bool keepOld,
                       std::optional<std::string_view> signature) {
  std::lock_guard lock(mutx_);
  const std::string path = record->Path();
  if (auto refused = refuseUnknown(path)) return refused;
  objCache_->Del(path);
  const RecordFiles files = FilesOf(path);
  if (auto error = fs_->MkdirAll(std::filesystem::path(files.current).parent_path().string())) {
    return error;
  }
  auto json = record->ToJson();
  if (!json.ok()) return json.error();
  const bool selfSigned = !signature || signature->empty();
  const std::string line = selfSigned ? signer_.Sign(*json, record->KeyType())
                                      : std::string(*signature) + "\r\n";
  if (auto error = replaceFiles(files, line + *json, keepOld)) return error;
  if (verifyAfterWrite) {
    if (auto error = verifyBackup(path, files)) return error;
  }
  if (record->IsCacheAble() && selfSigned) objCache_->Put(path, record);
  return {};
}

// The write protocol, for new content N over a record whose committed content is P
// (C current, T temporary, R backup's temporary, B backup, O old copy):
//   1. T := N            2. R := N            3. rename R over B
//   4. keep-old and C exists: rename C over O; otherwise remove O
//   5. rename T over C   (the commit)
// Every file that a read uses is put in place by a rename, so it is whole or absent.
// The backup moves to N before the current file moves: B is never older than C.
//
// What a stop after each step leaves, and what a read (C, then B, then O) returns:
//   step  C    B    O         read
//   0-2   P    P    older     P (T and R, if any, are never read)
//   3     P    N    older     P, committed; B holds the one in flight
//   4     P|-  N    P|-       P, or N from B when keep-old moved C away
//   5     N    N    P|-       N
// Crashes compound: the next write starts again at step 1 and overwrites T and R, and
// any state above, read in that order, gives the last committed content or the one
// in flight, never an older one. O is read only when C and B are both unreadable.
Error ArvoStore::replaceFiles(const RecordFiles& files, const std::string& content, bool keepOld) {
  if (auto error = fs_->WriteFile(files.temporary, content)) return error;
  if (auto error = fs_->WriteFile(files.restore, content)) return error;
  if (auto error = fs_->Rename(files.restore, files.backup)) return error;
  if (keepOld && fs_->Exists(files.current)) {
    if (auto error = fs_->Rename(files.current, files.old)) return error;
  } else if (auto error = fs_->Remove(files.old)) {
    return error;
  }
  return fs_->Rename(files.temporary, files.current);
}

Error ArvoStore::verifyBackup(const std::string& path, const RecordFiles& files) {
  auto backup = fs_->ReadFile(files.backup);
  if (!backup.ok()) {
    return Error("error reading backup file for verification " + files.backup + ": " +
                 backup.error().Text());
  }
  auto decoded = catalogue_.GetStoreObject(path, SplitSignedFile(*backup).second);
  if (!decoded.ok()) {
    return Error("error reading json " + files.backup + ": " + decoded.error().Text());
  }
  return {};
}

Error ArvoStore::Delete(std::string_view path) {
  std::lock_guard lock(mutx_);
  if (auto refused = refuseUnknown(path)) return refused;
  const RecordFiles files = FilesOf(path);
  const Error outcomes[] = {fs_->Remove(files.current), fs_->Remove(files.temporary),
                            fs_->Remove(files.old), fs_->Remove(files.backup)};
  for (const Error& outcome : outcomes) {
    if (outcome) {
      return Error("error removing some of the files " + outcomeText(outcomes[0]) + ", " +
                   outcomeText(outcomes[1]) + ", " + outcomeText(outcomes[2]) + ", " +
                   outcomeText(outcomes[3]));
    }
  }
  objCache_->Del(std::string(path));
  return {};
}

bool ArvoStore::FileExists(std::string_view path) {
  if (refuseUnknown(path)) return false;
  const RecordFiles files = FilesOf(path);
  if (fs_->Exists(files.current) || fs_->Exists(files.backup) || fs_->Exists(files.old)) return true;
  objCache_->Del(std::string(path));
  return false;
}

}  // namespace updagent::arvostore
