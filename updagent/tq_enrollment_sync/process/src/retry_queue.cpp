#include "updagent/tq_enrollment_sync/process/retry_queue.h"

#include <algorithm>

#include "updagent/tq_enrollment_sync/logger/logger.h"

namespace updagent::tq_enrollment_sync::process {

updagent::Error RetryQueue::Enqueue(std::string_view event, const RetryQueueItemPtr& item, bool counts,
                                    const pserr::PacketStoreError& error) {
  if (counts) ++item->retryCount_;
  const auto eid = applogger::field::String("Eid", item->Packet()->Eid().String());
  if (item->retryCount_ < maxRetryCount_) {
    logger::Error(event, "packet will be retried", error, {eid});
    items_.push_back(item);
    return {};
  }
  logger::Error(event, "max retry count exceeded, won't be retried", error, {eid});
  return updagent::Error("max retry count exceeded", std::string(ErrMaxRetryCountExceeded));
}

RetryQueueItemPtr RetryQueue::Dequeue() {
  if (items_.empty()) return nullptr;
  auto front = items_.front();
  items_.pop_front();
  return front;
}

bool RetryQueue::HasItem(const ps::Eid& eid) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->Packet()->Eid() == eid; });
}

}  // namespace updagent::tq_enrollment_sync::process
