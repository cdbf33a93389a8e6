// The upload service's failed uploads waiting for another attempt, first in
// first out, with a limit on the failures that count. Used by one task alone;
// not safe for concurrent use.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/pserr/pserr.h"
#include "updagent/tq_enrollment_sync/ps/packet.h"

namespace updagent::tq_enrollment_sync::process {

inline constexpr std::string_view ErrMaxRetryCountExceeded = "ErrMaxRetryCountExceeded";

class RetryQueueItem {
 public:
  explicit RetryQueueItem(ps::PacketPtr packet) : packet_(std::move(packet)) {}
  const ps::PacketPtr& Packet() const { return packet_; }
  std::int32_t RetryCount() const { return retryCount_; }

 private:
  friend class RetryQueue;
  std::int32_t retryCount_ = 0;
  ps::PacketPtr packet_;
};

using RetryQueueItemPtr = std::shared_ptr<RetryQueueItem>;

class RetryQueue {
 public:
  explicit RetryQueue(std::int32_t maxRetryCount) : maxRetryCount_(maxRetryCount) {}

  // Counts the failure when `counts`; queues the item while its count stays
  // below the limit, else gives ErrMaxRetryCountExceeded. Logs either way.
  updagent::Error Enqueue(std::string_view event, const RetryQueueItemPtr& item, bool counts,
                          const pserr::PacketStoreError& error);
  // The front item, or null.
  RetryQueueItemPtr Dequeue();
  // True when an item for a packet with the same EID waits.
  bool HasItem(const ps::Eid& eid) const;
  bool IsEmpty() const { return items_.empty(); }

 private:
  std::deque<RetryQueueItemPtr> items_;
  std::int32_t maxRetryCount_;
};

}  // namespace updagent::tq_enrollment_sync::process
