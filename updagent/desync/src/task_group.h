// What the assembly's and the verification's threads share: the derived
// cancellation, the first recorded error, and the per-thread target handles.
#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "updagent/desync/assemble.h"

namespace updagent::desync {

class TaskGroup {
 public:
  // Cancelling the caller's token cancels the group.
  explicit TaskGroup(std::stop_token parent)
      : link_(parent, [this] { own_.request_stop(); }) {}

  // Keeps the first error; every call cancels the group.
  void recordError(Error err) {
    {
      std::lock_guard lock(mu_);
      if (!first_) first_ = std::move(err);
    }
    own_.request_stop();
  }
  Error firstError() {
    std::lock_guard lock(mu_);
    return first_;
  }
  bool cancelled() const { return own_.stop_requested(); }
  // The first error; work that stopped early on the caller's cancellation
  // fails with "context canceled" rather than passing for complete.
  Error outcome(bool allHandedOut) {
    Error err = firstError();
    if (!err && !allHandedOut) return Error("context canceled", "ErrCanceled");
    return err;
  }

 private:
  std::stop_source own_;
  std::stop_callback<std::function<void()>> link_;
  std::mutex mu_;
  Error first_;
};

// Starts a progress display (if any) over `total` items and finishes it on the way out.
class ProgressScope {
 public:
  ProgressScope(ProgressBar* pb, size_t total) : pb_(pb) {
    if (!pb_) return;
    pb_->SetTotal(static_cast<int64_t>(total));
    pb_->Start();
  }
  ~ProgressScope() {
    if (pb_) pb_->Finish();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  ProgressBar* pb_;
};

// Opens one handle per thread before any thread starts, so a failed open
// leaves no thread waiting for work: "unable to open file <path>, <reason>".
Result<std::vector<File>> openHandles(const FileOpener& open, const std::string& path, int flags, int n);

}  // namespace updagent::desync
