// The station store: records kept as signed JSON files under one base folder.
//
// Every write goes through a temporary file and leaves a backup copy (and, when
// asked, the previous file as the old copy), so that after any sequence of crashes a
// read gives the last committed content or the content in flight (the protocol and
// its table of crash states are in arvo_store.cpp). Every read verifies the signature
// line before decoding and falls back from the current file to the backup and then
// the old copy, repairing the current file from a good backup. Loaded records are
// cached. Paths the catalogue does not know are refused before any file access, and
// files above kMaxStoreFileBytes are refused without being read.
//
// Safe for concurrent use: every operation but FileExists and GetBasePath is
// serialised by one lock. Records returned by a read may be shared with other
// readers and must not be changed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updagent/arvostore/file_system.h"
#include "updagent/arvostore/obj_cache.h"
#include "updagent/arvostore/store_object.h"
#include "updagent/encrypter/interfaces.h"

namespace updagent::arvostore {

// Short name of the error a read gives when no copy of a record can be loaded.
inline constexpr std::string_view FileNotFoundErr = "FileNotFoundErr";

// The file set of one record.
struct RecordFiles {
  std::string current;
  std::string temporary;  // current + ".tmp"
  std::string old;        // current + ".old"
  std::string backup;     // current + ".bkp"
  std::string restore;    // current + "bkp.tmp"
};

// The bytes of every file of some records (absent files as none), taken so that a
// change spanning several records can be undone as a whole.
struct FileSetSnapshot {
  std::vector<std::string> paths;
  std::vector<std::pair<std::string, std::optional<std::string>>> files;  // full path, bytes
};

class ArvoStore {
 public:
  // REQUIRES: `signer` and `catalogue` outlive the store.
  ArvoStore(std::string basePath, const encrypter::IStoreSigner& signer,
            std::shared_ptr<ObjCache> cache, const IStoreCatalogue& catalogue,
            std::shared_ptr<FileSystem> fileSystem);
  ArvoStore(const ArvoStore&) = delete;
  ArvoStore& operator=(const ArvoStore&) = delete;

  // Signs the record with its key kind and stores it.
  Error Write(StoreObjectPtr record, bool verifyAfterWrite, bool keepOld);
  // Stores the record under a signature made elsewhere (signed here when empty);
  // always keeps the old copy.
  Error WritePlain(StoreObjectPtr record, bool verifyAfterWrite, std::string_view signature);
  Result<StoreObjectPtr> Read(std::string_view path);
  // Reads without checking the signature; such records are never cached.
  Result<StoreObjectPtr> ReadPlain(std::string_view path);
  // Moves the file set of `source` in place of the file set of `destination`,
  // keeping the previous destination as its old copy.
  Error Rename(std::string_view source, std::string_view destination);
  // Removes the current, temporary, old and backup files of the record.
  Error Delete(std::string_view path);
  // True when the current, backup or old file exists; forgets the cached record otherwise.
  // False, without looking, for a path the catalogue does not know.
  bool FileExists(std::string_view path);
  const std::string& GetBasePath() const { return basePath_; }

  // The full paths of the files of `path`.
  RecordFiles FilesOf(std::string_view path) const;
  // The file system under the store, for direct looks at single files.
  FileSystem& Files() const { return *fs_; }

  // Copies the current, old and backup files of the records at `paths`.
  Result<FileSetSnapshot> SnapshotFiles(const std::vector<std::string>& paths);
  // Puts every snapshot file back as it was (removing those that were absent) and
  // forgets the cached records of its paths. Tries every file; gives the first failure.
  Error RestoreFiles(const FileSetSnapshot& snapshot);

 private:
  // The catalogue's error for a path it does not know; checked before any file access.
  Error refuseUnknown(std::string_view path) const;
  Error write(const StoreObjectPtr& record, bool verifyAfterWrite, bool keepOld,
              std::optional<std::string_view> signature);
  Error replaceFiles(const RecordFiles& files, const std::string& content, bool keepOld);
  Error verifyBackup(const std::string& path, const RecordFiles& files);
  Result<StoreObjectPtr> read(const std::string& path, bool verify);
  Result<StoreObjectPtr> loadCopy(const std::string& path, const std::string& file, bool verify);
  void repairFromBackup(const RecordFiles& files, const std::string& backupBytes);
  Result<std::shared_ptr<IStoreObject>> load(const std::string& path, std::string_view bytes,
                                             bool verify) const;
  Error copyForBackup(const std::string& source, const std::string& destination);
  Error moveBackupAfterRename(const RecordFiles& source, const RecordFiles& destination);

  const std::string basePath_;
  const encrypter::IStoreSigner& signer_;
  const std::shared_ptr<ObjCache> objCache_;
  const IStoreCatalogue& catalogue_;
  const std::shared_ptr<FileSystem> fs_;
  std::mutex mutx_;
};

// The store over the real file system.
std::unique_ptr<ArvoStore> NewArvoStore(std::string basePath, const encrypter::IStoreSigner& signer,
                                        std::shared_ptr<ObjCache> cache,
                                        const IStoreCatalogue& catalogue);

// Splits stored bytes at the first CR LF into the signature text and the body;
// without CR LF both are empty.
std::pair<std::string_view, std::string_view> SplitSignedFile(std::string_view bytes);

}  // namespace updagent::arvostore
