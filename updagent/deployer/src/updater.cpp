#include "updagent/deployer/updater.h"

#include <algorithm>

#include "updagent/applogger/applogger.h"
#include "updagent/deployer/paths.h"
#include "updagent/format/sprintf.h"

namespace updagent::deployer {

const ManifestEntry* Updater::Next() {
  if (cursor_ >= manifest_->Len()) return nullptr;
  const ManifestEntry& entry = manifest_->Entry(cursor_++);
  applogger::Debug(format::Sprintf("  Next %s", entry.FolderPath()));
  return &entry;
}

void Updater::NextWhile(const std::function<bool(const ManifestEntry&)>& condition) {
  while (cursor_ < manifest_->Len() && condition(manifest_->Entry(cursor_))) {
    applogger::Debug(format::Sprintf("  NextWhile %s", manifest_->Entry(cursor_).FolderPath()));
    ++cursor_;
  }
}

bool Updater::NextIsEqual(const std::string& path) const {
  return cursor_ < manifest_->Len() && manifest_->Entry(cursor_).FolderPath() == path;
}

void Updater::AddPathToDelete(const std::string& path) {
  applogger::Debug(format::Sprintf("  DELETE %s\n", path));
  pathsToDelete_.push_back(path);
}

void Updater::AddEntryToCopy(const ManifestEntry& entry) {
  applogger::Debug(format::Sprintf("  COPY %s\n", entry.FolderPath()));
  pathsToCopy_.push_back(entry.FolderPath());
}

Result<bool> Updater::isFileChanged(const std::string& path, const FileInfo& info, const ManifestEntry& entry) {
  if (info.isLink || info.size != entry.Info().size) return true;
  Result<std::unique_ptr<Reader>> local = folder_->Open(path);
  if (!local.ok()) return local.error();
  Result<std::unique_ptr<Reader>> released = entry.Open();
  if (!released.ok()) return released.error();
  Result<std::string> localHash = calculateHash(**local);
  if (!localHash.ok()) return localHash.error();
  Result<std::string> releasedHash = calculateHash(**released);
  if (!releasedHash.ok()) return releasedHash.error();
  return *localHash != *releasedHash;
}

// One visited folder path; answers whether to stay out of it.
Result<bool> Updater::visit(const std::string& path, const FileInfo& info) {
  applogger::Debug(format::Sprintf("Walking Target Folder %s", path));
  while (cursor_ < manifest_->Len() && PathLess(manifest_->Entry(cursor_).FolderPath(), path)) {
    AddEntryToCopy(*Next());
  }
  bool inRelease = NextIsEqual(path);
  if (skip_(path, inRelease)) {
    NextWhile([&](const ManifestEntry& entry) {
      return !PathLess(path, entry.FolderPath()) || (info.isDir && IsUnder(entry.FolderPath(), path));
    });
    return true;
  }
  if (!inRelease) {
    AddPathToDelete(path);
    return true;
  }
  const ManifestEntry& entry = *Next();
  if (info.isDir && entry.Info().isDir) return false;
  if (!info.isDir && !entry.Info().isDir) {
    Result<bool> changed = isFileChanged(path, info, entry);
    if (!changed.ok()) return format::Wrapf(changed.error(), "compare %s", path);
    if (*changed) AddEntryToCopy(entry);
    return true;
  }
  applogger::Debug(format::Sprintf("walkTargetFolder path %s has mismatched directories", path));
  AddEntryToCopy(entry);
  AddPathToDelete(path);
  return true;
}

Error Updater::PrepareFilesToUpdate(const UpdaterSkipFunc& skip) {
  if (Error error = manifest_->Open()) return error;
  skip_ = skip;
  Error error = folder_->Walk([this](const std::string& path, const FileInfo& info, const Error& walkError,
                                     bool& skipDir) -> Error {
    if (walkError) return format::Wrapf(walkError, "walk %s", path);
    Result<bool> outside = visit(path, info);
    if (!outside.ok()) return outside.error();
    skipDir = *outside;
    return {};
  });
  if (!error) {
    while (const ManifestEntry* entry = Next()) AddEntryToCopy(*entry);
  }
  manifest_->Close();
  return error;
}

void Updater::WalkChangedPaths(const UpdaterPathChangeFunc& function) const {
  for (const std::string& path : pathsToDelete_) function(path, true);
  for (const std::string& path : pathsToCopy_) function(path, false);
}

Error Updater::Update() {
  for (const std::string& path : pathsToDelete_) {
    if (Error error = folder_->DeletePath(path)) return error;
  }
  std::vector<std::string> copies = pathsToCopy_;
  std::sort(copies.begin(), copies.end());
  return manifest_->Walk([&](const ManifestEntry& entry) -> Error {
    if (!std::binary_search(copies.begin(), copies.end(), entry.FolderPath())) return {};
    if (entry.Info().isDir) return folder_->CreateDirectory(entry.FolderPath());
    Result<std::unique_ptr<Reader>> reader = entry.Open();
    if (!reader.ok()) return reader.error();
    return folder_->CopyFile(**reader, entry.FolderPath(), entry.Info().mode);
  });
}

}  // namespace updagent::deployer
