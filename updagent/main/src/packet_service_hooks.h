// The hooks that create the server client and run the packet module.
#pragma once

#include <memory>

#include "updagent/arvoserver/sources.h"
#include "updagent/main/service_body.h"

namespace updagent {

// Fills createArvoClient, packetModule and stopPacketModule.
void AddPacketServiceHooks(ServiceHooks& hooks);

// The local API's view of the packet module's facade; null until the module
// has published it.
std::shared_ptr<arvoserver::IEnrollmentSyncService> PacketModuleQueries();

}  // namespace updagent
