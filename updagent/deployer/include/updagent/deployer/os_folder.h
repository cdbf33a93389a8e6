// A folder on disk as the deployer's target. Every path of a release goes
// through SafeJoin, which refuses paths that leave the root, lexically or
// through a symbolic link inside the root. Not safe for concurrent use.
#pragma once

#include <string>

#include "updagent/deployer/manifest.h"

namespace updagent::deployer {

// Flushes a folder's entries (names created, renamed or removed in it) to disk.
[[nodiscard]] Error SyncFolder(const std::string& folder);

class OSFolder : public Folder {
 public:
  explicit OSFolder(const std::string& root);

  const std::string& Root() const { return rootfolder_; }
  // The full path of `path` under the root, or an error when it would leave it.
  Result<std::string> SafeJoin(const std::string& path) const;

  Error CopyFile(Reader& reader, const std::string& path, std::uint32_t mode) override;
  Error CopyFileFromFolder(const std::string& source, const std::string& target) override;
  Error CreateDirectory(const std::string& path) override;
  Error DeletePath(const std::string& path) override;
  Result<std::unique_ptr<Reader>> Open(const std::string& path) override;
  Error Rename(const std::string& from, const std::string& to) override;
  Error Walk(const FolderWalkFunc& function) override;

 private:
  Error WalkUnder(const std::string& relative, const FolderWalkFunc& function);

  std::string rootfolder_;
  std::string rootprefix_;
};

}  // namespace updagent::deployer
