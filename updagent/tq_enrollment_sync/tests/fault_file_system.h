// A file system over the real one that counts every call (a WritableFile's
// Write, Sync and Close count too), and can fail the n-th call or end the whole
// process just before it with _exit, as a crash would. Without
// `syncToStableStorage` a Sync is counted but not done: for tests whose crashes
// are process deaths, which lose nothing that reached the operating system.
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "updagent/tq_enrollment_sync/ps/file_system.h"

namespace updagent::tq_enrollment_sync::ps::testing {

class FaultFileSystem final : public FileSystem {
 public:
  enum class Mode { kNone, kFail, kExit };

  explicit FaultFileSystem(bool syncToStableStorage = true, std::shared_ptr<FileSystem> real = NewOsFileSystem())
      : real_(std::move(real)), sync_(syncToStableStorage) {}

  // Arms the fault for the `call`-th call from now on (1-based).
  void FaultAt(int call, Mode mode) {
    calls_ = 0;
    faultAt_ = call;
    mode_ = mode;
  }
  int calls() const { return calls_; }
  std::vector<std::string> log() const {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  void clearLog() {
    std::lock_guard lock(logMutex_);
    log_.clear();
  }

  // True when the call may go ahead; false when it is to fail. Exits the process
  // before the armed call in exit mode.
  bool pass(const std::string& what) {
    const int call = ++calls_;
    {
      std::lock_guard lock(logMutex_);
      log_.push_back(what);
    }
    if (call != faultAt_ || mode_ == Mode::kNone) return true;
    if (mode_ == Mode::kExit) ::_exit(kCrashExitCode);
    return false;
  }
  static constexpr int kCrashExitCode = 77;

  Result<std::optional<FileInfo>> Stat(const std::string& path) override {
    if (!pass("stat " + path)) return Error("injected stat failure " + path);
    return real_->Stat(path);
  }
  Result<std::string> ReadFile(const std::string& path) override {
    if (!pass("read " + path)) return Error("injected read failure " + path);
    return real_->ReadFile(path);
  }
  Result<std::unique_ptr<WritableFile>> Create(const std::string& path) override;
  Error Rename(const std::string& from, const std::string& to) override {
    if (!pass("rename " + from + " " + to)) return Error("injected rename failure " + from);
    return real_->Rename(from, to);
  }
  Error Remove(const std::string& path) override {
    if (!pass("remove " + path)) return Error("injected remove failure " + path);
    return real_->Remove(path);
  }
  Error SetTimes(const std::string& path, const format::Time& when) override {
    if (!pass("chtimes " + path)) return Error("injected chtimes failure " + path);
    return real_->SetTimes(path, when);
  }
  Result<std::vector<DirEntry>> ListDir(const std::string& path) override {
    if (!pass("list " + path)) return Error("injected list failure " + path);
    return real_->ListDir(path);
  }

 private:
  class File final : public WritableFile {
   public:
    File(FaultFileSystem& owner, std::unique_ptr<WritableFile> real, std::string path)
        : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
    Error Write(std::string_view data) override {
      // A failed write leaves half of the bytes behind, as a full disk would.
      if (!owner_.pass("write " + path_)) {
        real_->Write(data.substr(0, data.size() / 2));
        return Error("injected write failure " + path_);
      }
      return real_->Write(data);
    }
    Error Sync() override {
      if (!owner_.pass("sync " + path_)) return Error("injected sync failure " + path_);
      return owner_.sync_ ? real_->Sync() : Error();
    }
    Error Close() override {
      if (!owner_.pass("close " + path_)) {
        real_->Close();
        return Error("injected close failure " + path_);
      }
      return real_->Close();
    }

   private:
    FaultFileSystem& owner_;
    std::unique_ptr<WritableFile> real_;
    std::string path_;
  };

  std::shared_ptr<FileSystem> real_;
  const bool sync_;
  std::atomic<int> calls_ = 0;
  std::atomic<int> faultAt_ = 0;
  std::atomic<Mode> mode_ = Mode::kNone;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

inline Result<std::unique_ptr<WritableFile>> FaultFileSystem::Create(const std::string& path) {
  if (!pass("create " + path)) return Error("injected create failure " + path);
  auto file = real_->Create(path);
  if (!file.ok()) return file.error();
  return std::unique_ptr<WritableFile>(std::make_unique<File>(*this, std::move(*file), path));
}

}  // namespace updagent::tq_enrollment_sync::ps::testing
