// A single-threaded actor system: actors started in it are queued and their start
// hooks run, in order, on the thread that calls run(), until stop() is asked.
//
// start() and stop() are safe from any thread; run() is called by one thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace launcher {

class ActorSystem {
 public:
  explicit ActorSystem(std::string name) : name_(std::move(name)) {}
  ActorSystem(const ActorSystem&) = delete;
  ActorSystem& operator=(const ActorSystem&) = delete;

  const std::string& name() const { return name_; }

  // Queues an actor; its start hook runs once run() reaches it.
  void start(std::function<void()> startHook);

  // Runs queued start hooks on the calling thread, then waits, until stop() is asked;
  // gives the exit code passed to stop(). A stop asked while a hook runs takes effect
  // when the hook returns.
  int run();

  void stop(int exitCode);

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> pending_;
  std::optional<int> exitCode_;
};

}  // namespace launcher
