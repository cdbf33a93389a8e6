// Real process deaths at the store's file-system door: a file system that records
// every call and can end the process before the chosen one, and a helper that runs
// work in a forked child.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "updagent/arvostore/file_system.h"

namespace updagent::arvostore::testing {

// The exit code of a child that CrashingFileSystem ended.
inline constexpr int kCrashExitCode = 77;

// Passes every call to the real file system and records it as "<call> <path>".
// Armed with CrashBefore(k), it ends the process with _exit before its k-th call
// (1-based, every kind of call counted), leaving the files as they are at that
// moment. Read-only, it refuses every call that would change a file, so that a
// state can be looked at without a read's repair changing it.
class CrashingFileSystem final : public FileSystem {
 public:
  explicit CrashingFileSystem(std::shared_ptr<FileSystem> real) : real_(std::move(real)) {}

  void CrashBefore(int call) {
    std::lock_guard lock(mutex_);
    crashAt_ = call;
    calls_ = 0;
  }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> Log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }

  Result<std::string> ReadFile(const std::string& path) override {
    enter("ReadFile", path);
    return real_->ReadFile(path);
  }
  Error WriteFile(const std::string& path, std::string_view data) override {
    enter("WriteFile", path);
    return readOnly_ ? refused(path) : real_->WriteFile(path, data);
  }
  Error Remove(const std::string& path) override {
    enter("Remove", path);
    return readOnly_ ? refused(path) : real_->Remove(path);
  }
  Error Rename(const std::string& from, const std::string& to) override {
    enter("Rename", from + " " + to);
    return readOnly_ ? refused(from) : real_->Rename(from, to);
  }
  bool Exists(const std::string& path) override {
    enter("Exists", path);
    return real_->Exists(path);
  }
  bool IsAbsent(const std::string& path) override {
    enter("IsAbsent", path);
    return real_->IsAbsent(path);
  }
  Error MkdirAll(const std::string& path) override {
    enter("MkdirAll", path);
    return readOnly_ ? refused(path) : real_->MkdirAll(path);
  }

 private:
  void enter(const char* call, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (++calls_ == crashAt_) ::_exit(kCrashExitCode);
    log_.push_back(std::string(call) + " " + path);
  }
  static Error refused(const std::string& path) { return Error("read-only file system: " + path); }

  std::shared_ptr<FileSystem> real_;
  mutable std::mutex mutex_;
  int crashAt_ = 0;
  int calls_ = 0;
  bool readOnly_ = false;
  std::vector<std::string> log_;
};

// Runs `body` in a forked child and gives its exit code (0 when the body returns),
// or 128 + the signal that ended it.
inline int RunInChild(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace updagent::arvostore::testing
