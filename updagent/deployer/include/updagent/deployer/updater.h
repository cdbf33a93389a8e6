// The merge of a release manifest with a target folder: which folder paths to
// delete and which release entries to copy, then applying them (deletions
// first). Used once: built, prepared, reported, applied. Not safe for
// concurrent use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updagent/deployer/manifest.h"

namespace updagent::deployer {

// (path, whether it is to be deleted)
using UpdaterPathChangeFunc = std::function<void(const std::string& path, bool isDelete)>;
// (folder path, whether the release holds it) -> keep it out of the comparison
using UpdaterSkipFunc = std::function<bool(const std::string& path, bool inRelease)>;

class Updater {
 public:
  Updater(std::shared_ptr<Manifest> manifest, std::shared_ptr<Folder> folder)
      : manifest_(std::move(manifest)), folder_(std::move(folder)) {}

  // Fails on an unreadable archive or folder path, or a failed comparison; the
  // lists then hold what was found so far and must not be applied.
  Error PrepareFilesToUpdate(const UpdaterSkipFunc& skip);
  void WalkChangedPaths(const UpdaterPathChangeFunc& function) const;
  // Deletions, then copies in archive order; the first failure ends it.
  Error Update();
  Folder& GetFolder() { return *folder_; }

  const std::vector<std::string>& PathsToDelete() const { return pathsToDelete_; }
  const std::vector<std::string>& PathsToCopy() const { return pathsToCopy_; }

 private:
  Result<bool> visit(const std::string& path, const FileInfo& info);
  const ManifestEntry* Next();
  void NextWhile(const std::function<bool(const ManifestEntry&)>& condition);
  bool NextIsEqual(const std::string& path) const;
  void AddPathToDelete(const std::string& path);
  void AddEntryToCopy(const ManifestEntry& entry);
  Result<bool> isFileChanged(const std::string& path, const FileInfo& info, const ManifestEntry& entry);

  std::shared_ptr<Manifest> manifest_;
  std::shared_ptr<Folder> folder_;
  UpdaterSkipFunc skip_;
  std::size_t cursor_ = 0;
  std::vector<std::string> pathsToDelete_;
  std::vector<std::string> pathsToCopy_;
};

// The MD5 digest of the stream as lower-case hex text.
Result<std::string> calculateHash(Reader& reader);

}  // namespace updagent::deployer
