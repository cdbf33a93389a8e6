// The packet store's file access, scan and scan loop, and the process's store.
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

#include <fnmatch.h>
#include <openssl/evp.h>

#include <condition_variable>
#include <filesystem>

#include "updagent/format/sprintf.h"
#include "updagent/jsonkit/encoder.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;

namespace {

constexpr int kPassesPerCycle = 120;
constexpr int kFailedPacketsPassEvery = 30;
constexpr int kMaxErrorLevel = 3;
constexpr std::chrono::seconds kScanPause{30};

bool sleepUnlessStopped(std::chrono::seconds pause, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wakeUp;
  std::unique_lock lock(mutex);
  return !wakeUp.wait_for(lock, stop, pause, [] { return false; });
}

}  // namespace

PacketStore::PacketStore(const std::string& clientRoot, std::shared_ptr<IRegistrationDetailsProvider> provider,
                         Options options)
    : path_(GetPacketAutoPath(clientRoot)),
      fs_(options.fileSystem ? std::move(options.fileSystem) : NewOsFileSystem()),
      registrationDetailsProvider_(std::move(provider)),
      now_(options.now ? std::move(options.now) : Clock(&format::Time::Now)),
      sleep_(options.sleep ? std::move(options.sleep) : Sleeper(&sleepUnlessStopped)) {}

format::Time PacketStore::now() { return now_(); }

std::string PacketStore::folderOf(const Eid& eid) const {
  return (std::filesystem::path(path_) / eid.String()).string();
}

std::string PacketStore::pathOf(const Eid& eid, std::string_view name) const {
  return (std::filesystem::path(path_) / eid.String() / name).lexically_normal().string();
}

std::shared_ptr<std::mutex> PacketStore::lockFor(const Eid& eid) {
  std::lock_guard lock(eidLocksMutex_);
  auto& entry = eidLocks_[eid.String()];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

pserr::PacketStoreError PacketStore::read(const Eid& eid, std::string_view name, std::string& content) {
  RecoverableFile file(*fs_, pathOf(eid, name));
  return file.Read(content);
}

pserr::PacketStoreError PacketStore::write(const Eid& eid, std::string_view name, std::string_view bytes) {
  RecoverableFile file(*fs_, pathOf(eid, name));
  return file.Write(bytes);
}

Result<bool> PacketStore::fileExists(const Eid& eid, std::string_view name) {
  RecoverableFile file(*fs_, pathOf(eid, name));
  return file.Exists();
}

Error PacketStore::remove(const Eid& eid, std::string_view name) {
  const std::string path = pathOf(eid, name);
  auto status = fs_->Stat(path);
  if (!status.ok()) return Error::Wrap("error while checking if file present", status.error(), std::string(ErrFileRead));
  if (!status->has_value()) return {};
  return fs_->Remove(path);
}

Result<std::vector<std::string>> PacketStore::glob(const Eid& eid, std::string_view pattern) {
  const std::string folder = folderOf(eid);
  std::vector<std::string> matches;
  auto status = fs_->Stat(folder);
  if (!status.ok()) return status.error();
  if (!status->has_value()) return matches;
  auto entries = fs_->ListDir(folder);
  if (!entries.ok()) return entries.error();
  const std::string patternText(pattern);
  for (const DirEntry& entry : *entries) {
    const int matched = ::fnmatch(patternText.c_str(), entry.name.c_str(), 0);
    if (matched == 0) matches.push_back((std::filesystem::path(folder) / entry.name).string());
    else if (matched != FNM_NOMATCH) return Error("syntax error in pattern " + patternText);
  }
  return matches;
}

Result<format::Time> PacketStore::LastModified(const Eid& eid, std::string_view name) {
  const std::string path = pathOf(eid, name);
  auto status = fs_->Stat(path);
  if (!status.ok()) return status.error();
  if (!status->has_value()) return Error("stat " + path + ": no such file or directory");
  return (*status)->modTime;
}

Result<format::Time> PacketStore::setAsModified(const Eid& eid, std::string_view name) {
  const std::string path = pathOf(eid, name);
  auto status = fs_->Stat(path);
  if (!status.ok()) return status.error();
  if (!status->has_value()) return Error("stat " + path + ": no such file or directory");
  const format::Time when = now();
  if (auto error = fs_->SetTimes(path, when)) return error;
  return when;
}

Result<std::unique_ptr<arvoclient::IPacketContent>> PacketStore::openArchive(const Eid&, const std::string& path) {
  return fs_->OpenRead(path);
}

Error PacketStore::packetWalk(const std::function<void(const std::string&)>& visit) {
  auto root = fs_->Stat(path_);
  if (!root.ok()) {
    logger::Warn(logger::PacketStoreWarnEvent,
                 Sprintf("Failed to check if path %v exists. error %v", path_, root.error().Text()));
    return root.error();
  }
  if (!root->has_value() || !(*root)->isDir) return {};
  auto entries = fs_->ListDir(path_);
  if (!entries.ok()) {
    logger::Warn(logger::PacketStoreErrorEvent,
                 Sprintf("Failed to get files in  %v exists. error %v", path_, entries.error().Text()));
    return entries.error();
  }
  for (const DirEntry& entry : *entries) {
    if (entry.isDir && IsValidEid(entry.name)) visit(entry.name);
  }
  return {};
}

Error PacketStore::scan(bool incremental, bool failedPacketsPass) {
  if (!incremental) {
    logger::Info(logger::PacketStoreScanEvent, "running full scan");
  } else {
    logger::Debug(logger::PacketStoreScanEvent,
                  failedPacketsPass ? "running scan of failed packets" : "running incremental scan");
  }
  std::vector<PacketPtr> collected;
  Error walkError = packetWalk([&](const std::string& name) {
    Eid eid(name);
    if (incremental && packets_.Has(eid)) return;
    collected.push_back(Packet::Load(std::move(eid), this));
  });
  if (walkError) return walkError;
  packets_.Add(std::move(collected), incremental);
  return {};
}

void PacketStore::InitiateScan() { RunScanLoop(std::stop_token()); }

void PacketStore::RunScanLoop(std::stop_token stop) {
  logger::Info(logger::PacketScanEvent, "starting packet scan");
  int counter = 1;
  int errorLevel = 0;
  while (!stop.stop_requested()) {
    counter %= kPassesPerCycle;
    if (scan(counter != 0, counter % kFailedPacketsPassEvery == 0)) {
      if (errorLevel < kMaxErrorLevel) ++errorLevel;
    } else if (errorLevel > 0) {
      --errorLevel;
    }
    if (!sleep_(kScanPause * (1 << errorLevel), stop)) return;
    ++counter;
  }
}

namespace {

// At namespace scope, so that the store is destroyed at exit only after every
// function-local single instance made later (the packet facade, whose tasks
// use the store until it joins them).
std::mutex storeInstanceMutex;
std::unique_ptr<PacketStore> storeInstance;

}  // namespace

Result<PacketStore*> GetInstance(const std::string& clientRoot,
                                 std::shared_ptr<IRegistrationDetailsProvider> provider) {
  std::lock_guard lock(storeInstanceMutex);
  if (storeInstance) return storeInstance.get();
  storeInstance = std::make_unique<PacketStore>(clientRoot, std::move(provider));
  if (auto error = storeInstance->scan(false, false)) return error;
  return storeInstance.get();
}

}  // namespace updagent::tq_enrollment_sync::ps
