#include "launcher/actor_system.h"

namespace launcher {

void ActorSystem::start(std::function<void()> startHook) {
  {
    std::lock_guard guard(mutex_);
    pending_.push_back(std::move(startHook));
  }
  changed_.notify_all();
}

int ActorSystem::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return exitCode_.has_value() || !pending_.empty(); });
    if (exitCode_) return *exitCode_;
    std::function<void()> hook = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    hook();
    lock.lock();
  }
}

void ActorSystem::stop(int exitCode) {
  {
    std::lock_guard guard(mutex_);
    if (!exitCode_) exitCode_ = exitCode;
  }
  changed_.notify_all();
}

}  // namespace launcher
