// A file system that fails on demand, for crash and failure tests of the store
// and of what is built on it.
#pragma once

#include <atomic>
#include <memory>

#include "updagent/arvostore/file_system.h"

namespace updagent::arvostore::testing {

// Passes calls to the real file system until the chosen mutating call (1-based
// count of WriteFile, Remove, Rename, MkdirAll). That call fails (a WriteFile
// leaves half its bytes behind); after a crash every later mutating call fails too.
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(std::shared_ptr<FileSystem> real) : real_(std::move(real)) {}
  void FailAt(int call, bool crash) {
    calls_ = 0;
    failAt_ = call;
    crash_ = crash;
    crashed_ = false;
  }
  int calls() const { return calls_; }

  Result<std::string> ReadFile(const std::string& path) override { return real_->ReadFile(path); }
  Error WriteFile(const std::string& path, std::string_view data) override {
    if (shouldFail()) {
      real_->WriteFile(path, data.substr(0, data.size() / 2));
      return Error("injected write failure " + path);
    }
    return real_->WriteFile(path, data);
  }
  Error Remove(const std::string& path) override {
    return shouldFail() ? Error("injected remove failure " + path) : real_->Remove(path);
  }
  Error Rename(const std::string& from, const std::string& to) override {
    return shouldFail() ? Error("injected rename failure " + from) : real_->Rename(from, to);
  }
  bool Exists(const std::string& path) override { return real_->Exists(path); }
  bool IsAbsent(const std::string& path) override { return real_->IsAbsent(path); }
  Error MkdirAll(const std::string& path) override {
    return shouldFail() ? Error("injected mkdir failure " + path) : real_->MkdirAll(path);
  }

 private:
  bool shouldFail() {
    const int call = ++calls_;
    if (crashed_) return true;
    if (call != failAt_) return false;
    crashed_ = crash_.load();
    return true;
  }
  std::shared_ptr<FileSystem> real_;
  // Atomic: a server under test calls from its own threads, ordered after
  // FailAt only through a socket, which the thread sanitizer does not see.
  std::atomic<int> calls_ = 0;
  std::atomic<int> failAt_ = 0;
  std::atomic<bool> crash_ = false;
  std::atomic<bool> crashed_ = false;
};

}  // namespace updagent::arvostore::testing
