// A channel without buffer: Send returns once a receiver has taken the item,
// so the sender never runs ahead of the receivers by more than one item.
// One sender, any number of receivers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace updagent::desync {

template <class T>
class Rendezvous {
 public:
  // False when the channel was closed before a receiver took the item.
  bool Send(T item) {
    std::unique_lock lock(mu_);
    senderWait_.wait(lock, [&] { return !slot_ || closed_; });
    if (closed_) return false;
    slot_ = std::move(item);
    uint64_t mine = ++sent_;
    itemReady_.notify_one();
    senderWait_.wait(lock, [&] { return taken_ >= mine || closed_; });
    return taken_ >= mine;
  }

  // The next item, or none once the channel is closed.
  std::optional<T> Receive() {
    std::unique_lock lock(mu_);
    itemReady_.wait(lock, [&] { return slot_ || closed_; });
    if (!slot_) return std::nullopt;
    std::optional<T> item = std::move(slot_);
    slot_.reset();
    ++taken_;
    senderWait_.notify_one();  // the single sender
    return item;
  }

  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    senderWait_.notify_all();
    itemReady_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable senderWait_;    // the sender waits here for its item to be taken
  std::condition_variable itemReady_;  // receivers wait here, one woken per item
  std::optional<T> slot_;
  bool closed_ = false;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;
};

}  // namespace updagent::desync
