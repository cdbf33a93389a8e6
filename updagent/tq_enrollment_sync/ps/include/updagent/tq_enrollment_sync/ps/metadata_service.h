// Where a packet's metadata is looked up first: the station store's sealed copy
// of the folder's "metadata.json". The packet module uses one service for the
// whole process, set before the module starts.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/ps/packet_records.h"

namespace updagent::arvoservice {
class StationStore;
}

namespace updagent::tq_enrollment_sync::ps {

// Short names with which GetMetadata says that the station store has no sealed
// record of the packet: none of its files exists, or the file is no sealed record
// (a plain file). The folder's plain files are read then.
inline constexpr std::string_view FileNotFoundErr = "FileNotFoundErr";
inline constexpr std::string_view ErrMetadataSyntax = "ErrMetadataSyntax";

class PacketStoreService {
 public:
  virtual ~PacketStoreService() = default;
  // The sealed record of the packet with its fields opened, or an error.
  virtual Error GetMetadata(const std::string& eid, PacketMetadataFile& metadata) = 0;
};

// The process's service; none (the folder's files only) until set. Safe for concurrent use.
void SetPacketStoreService(std::shared_ptr<PacketStoreService> service);
std::shared_ptr<PacketStoreService> GetPacketStoreService();

// The station store's packet store service as the packet module's service.
// REQUIRES: `store` outlives the service.
std::shared_ptr<PacketStoreService> NewStationPacketStoreService(arvoservice::StationStore& store);

}  // namespace updagent::tq_enrollment_sync::ps
