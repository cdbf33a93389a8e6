// A release archive (ZIP, read with libzip) as a manifest. Not safe for
// concurrent use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updagent/deployer/manifest.h"

struct zip;

namespace updagent::deployer {

class ZipManifestEntry : public ManifestEntry {
 public:
  // REQUIRES: `archive` stays open while the entry is used.
  ZipManifestEntry(struct zip* archive, std::uint64_t index, std::string archivePath, FileInfo info);

  const std::string& ArchivePath() const override { return archivePath_; }
  const std::string& FolderPath() const override { return folderPath_; }
  const FileInfo& Info() const override { return info_; }
  Result<std::unique_ptr<Reader>> Open() const override;
  bool IsDir() const { return info_.isDir; }
  std::uint64_t Size() const { return info_.size; }

 private:
  struct zip* archive_;
  std::uint64_t index_;
  std::string archivePath_;
  std::string folderPath_;
  FileInfo info_;
};

class ZipManifest : public Manifest {
 public:
  explicit ZipManifest(std::string archivePath) : path_(std::move(archivePath)) {}
  ~ZipManifest() override { Close(); }
  ZipManifest(const ZipManifest&) = delete;
  ZipManifest& operator=(const ZipManifest&) = delete;

  // Fails on an archive that cannot be read and on an entry name that is
  // absolute or climbs with "..": such a release is refused whole.
  Error Open() override;
  void Close() override;
  std::size_t Len() const override { return entries_.size(); }
  const ManifestEntry& Entry(std::size_t index) const override { return *entries_[index]; }
  Error Walk(const ManifestWalkFunc& function) override;

 private:
  std::string path_;
  struct zip* archive_ = nullptr;
  std::vector<std::unique_ptr<ZipManifestEntry>> entries_;
};

}  // namespace updagent::deployer
