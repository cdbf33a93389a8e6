#include "updagent/apienrolment/records.h"

namespace updagent::apienrolment {

bool PacketSyncRequest::IsOperatorInitiated() const { return Source != "QELM"; }

bool PacketSyncRequest::IsArvoPacket() const { return Source.empty() || Source == "ARVO"; }

}  // namespace updagent::apienrolment
