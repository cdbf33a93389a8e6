// The hooks that create the server client and run the packet module.
#pragma once

#include "updagent/main/service_body.h"

namespace updagent {

// Fills createArvoClient and packetModule.
void AddPacketServiceHooks(ServiceHooks& hooks);

}  // namespace updagent
