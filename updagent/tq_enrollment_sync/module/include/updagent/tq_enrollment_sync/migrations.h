// Start-up migrations of the packet folders.
#pragma once

#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync {

// Un-skips every skipped packet whose skip reason is not one this module sets
// (an empty reason included); a failure is logged and the packet stays skipped.
void runMigrations(ps::PacketStore& store);

}  // namespace updagent::tq_enrollment_sync
