#include "updagent/tq_enrollment_sync/pserr/pserr.h"

namespace updagent::tq_enrollment_sync::pserr {

PacketStoreError::PacketStoreError(std::string shortName, std::string message, updagent::Error nestedError)
    : present_(true),
      shortName_(std::move(shortName)),
      message_(std::move(message)),
      nestedError_(std::move(nestedError)) {}

updagent::Error PacketStoreError::AsError() const {
  if (!present_) return {};
  return updagent::Error(message_, shortName_);
}

}  // namespace updagent::tq_enrollment_sync::pserr
