// The local API's and the packet module's access to the station store: operator
// details, station data, and packet metadata. Safe for concurrent use: each store
// call is serialised by the store, and no operation overlaps a change of keys.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "updagent/arvostore/arvo_store.h"
#include "updagent/encrypter/encrypter.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"

namespace updagent::arvoservice {

class OperatorDetailsService {
 public:
  // REQUIRES: `keyChange` is the registration service's KeyChangeLock.
  OperatorDetailsService(arvostore::ArvoStore& store, std::shared_mutex& keyChange)
      : arvoStore_(store), keyChange_(keyChange) {}
  // Stores the details under the operator's id; an id that names no operator folder
  // ("", ".", "..", or characters outside letters, digits, ".", "_", "-") is refused.
  Error Create(std::shared_ptr<const model::OperatorDetails> details);
  // The stored details with their sealed fields opened, or null when there are none.
  Result<std::shared_ptr<const model::OperatorDetails>> Get(std::string_view id);

 private:
  arvostore::ArvoStore& arvoStore_;
  std::shared_mutex& keyChange_;
};

class StationService {
 public:
  // REQUIRES: `keyChange` is the registration service's KeyChangeLock.
  StationService(arvostore::ArvoStore& store, std::shared_mutex& keyChange)
      : arvoStore_(store), keyChange_(keyChange) {}
  // The record at `path`, or null when it is absent or unreadable (which is logged).
  Result<arvostore::StoreObjectPtr> GetStationData(std::string_view path);
  // Fails with "invalid station config details" for a null record.
  Error StoreStationData(arvostore::StoreObjectPtr record);
  Error SaveStationData(arvostore::StoreObjectPtr record);

 private:
  arvostore::ArvoStore& arvoStore_;
  std::shared_mutex& keyChange_;
};

class PacketService {
 public:
  // REQUIRES: `keyChange` is the registration service's KeyChangeLock.
  PacketService(arvostore::ArvoStore& store, std::shared_mutex& keyChange)
      : arvoStore_(store), keyChange_(keyChange) {}
  // Replaces the whole file set of the metadata's path with the new record.
  Error CreateMetadata(std::shared_ptr<const model::PacketMetadata> metadata);
  // The folder where the packet being written is prepared.
  std::string GetTmpDirPath() const;

 private:
  arvostore::ArvoStore& arvoStore_;
  std::shared_mutex& keyChange_;
};

// "/packets-auto/<eid>/metadata.json".
std::string GetMetadataPath(std::string_view eid);

// Short name of the packet store's errors about a packet's metadata.
inline constexpr std::string_view ErrReadingPacketMetadata = "ErrReadingPacketMetadata";

class PacketStoreService {
 public:
  // REQUIRES: `keyChange` is the registration service's KeyChangeLock.
  PacketStoreService(arvostore::ArvoStore& store, std::shared_mutex& keyChange)
      : arvoStore_(store), keyChange_(keyChange) {}
  // The verified metadata record of the packet, with its sealed fields opened.
  Result<std::shared_ptr<const model::PacketMetadata>> GetMetadata(std::string_view eid);

 private:
  arvostore::ArvoStore& arvoStore_;
  std::shared_mutex& keyChange_;
};

}  // namespace updagent::arvoservice
