// The packet store: the one in-memory model of the packet root, a map of the
// packet folders found there in the order of their EIDs (stamp first), refreshed
// by a scan task, and the list of packets the server asked to have uploaded
// again. It is the packets' file access and answers the queries of the sync,
// upload and status services and of the local API.
//
// Safe for concurrent use. Lock order: the map's lock, then the re-upload list's
// lock or a packet's lock; never the map's lock while holding one of those.
// Queries and walks hold the map's lock for their whole run, predicates included.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "updagent/tq_enrollment_sync/ps/file_system.h"
#include "updagent/tq_enrollment_sync/ps/packet.h"
#include "updagent/tq_enrollment_sync/ps/packet_summary.h"

namespace updagent::tq_enrollment_sync::ps {

class IRegistrationDetailsProvider {
 public:
  virtual ~IRegistrationDetailsProvider() = default;
  virtual std::string GetAgencyId() = 0;
  virtual std::string GetStationId() = 0;
};

using FilterFunc = std::function<bool(const Packet&)>;
using WalkFunc = std::function<bool(const PacketPtr&)>;

// The packets by EID, with the EIDs listed in the store's order (Eid::OrderCompare).
// Every operation takes the map's lock for its whole run.
class OrderedPacketMap {
 public:
  OrderedPacketMap();
  bool Has(const Eid& eid) const;
  std::pair<PacketPtr, bool> Get(const Eid& eid) const;
  void Set(const Eid& eid, PacketPtr packet);
  // Sets every packet; without `keep`, first empties the map.
  void Add(std::vector<PacketPtr> packets, bool keep);
  void Remove(const Eid& eid);
  std::size_t Len() const;
  // Packets after `from` that the predicate selects, at most n.
  std::vector<PacketPtr> Filter(const Eid& from, std::size_t n, const FilterFunc& predicate) const;
  // Calls the predicate with each packet in order; stops after the first false.
  void Walk(const WalkFunc& predicate) const;

 private:
  // Index of the EID in eids_, or the complement (-(place) - 1) of where it belongs.
  std::ptrdiff_t searchIndex(const Eid& eid) const;
  void set(const Eid& eid, PacketPtr packet);

  mutable std::mutex mutex_;
  std::vector<Eid> eids_;
  std::unordered_map<std::string, PacketPtr> packets_;
};

class PacketStore final : public IPacketFS {
 public:
  using Clock = std::function<format::Time()>;
  // Waits the given time; false when stopped meanwhile.
  using Sleeper = std::function<bool(std::chrono::seconds, std::stop_token)>;

  struct Options {
    std::shared_ptr<FileSystem> fileSystem;  // the operating system's when null
    Clock now;                               // format::Time::Now when empty
    Sleeper sleep;                           // a stoppable real sleep when empty
  };

  // An empty store over <clientRoot>/data/packets-auto; nothing is scanned yet.
  PacketStore(const std::string& clientRoot, std::shared_ptr<IRegistrationDetailsProvider> provider,
              Options options = {});
  PacketStore(const PacketStore&) = delete;
  PacketStore& operator=(const PacketStore&) = delete;

  const std::string& Path() const { return path_; }
  IRegistrationDetailsProvider* RegistrationDetails() const { return registrationDetailsProvider_.get(); }

  // One pass: a full scan replaces the map with packets made afresh from every
  // folder; an incremental one adds the folders not yet in the map.
  Error scan(bool incremental, bool failedPacketsPass);
  // Scans every 30 s (slower after failures, up to 240 s); a full scan every 120th pass.
  void InitiateScan();
  void RunScanLoop(std::stop_token stop);

  std::vector<PacketPtr> PacketsForSync(const Eid& from, std::size_t n);
  std::vector<PacketPtr> PacketsForUpload(const Eid& from, std::size_t n);
  std::vector<PacketPtr> UploadedPackets();
  std::pair<PacketPtr, PacketPtr> GetOldestAndNewestNotUploadedPacket();
  std::pair<PacketPtr, PacketPtr> GetOldestAndNewestUploadedPacket();
  std::size_t GetTotalUnUploadedCount();
  std::vector<PacketPtr> GetUnUploadedPacketsForToday();
  PacketPtr GetLastPacket();
  std::vector<PacketPtr> GetSkippedPackets();
  std::pair<PacketPtr, bool> GetPacket(const Eid& eid);
  std::pair<Eid, std::optional<format::Time>> LastEidWithProcessingStatus(std::string_view agencyId,
                                                                          std::string_view stationId);
  std::vector<Eid> EidsWithoutProcessingStatus(const Eid& from, std::int64_t n);
  // Replaces the re-upload marks; answers the EIDs not in the store.
  std::vector<Eid> MarkForReupload(const std::vector<Eid>& eids);
  bool SetReuploadComplete(const Eid& eid);

  PacketStatusWiseSummary GetPacketStatusWiseSummary();
  std::vector<EnrollmentDetailsResponse> GetEnrollmentDetails(const EnrollmentDetailsRequest& request);

  // IPacketFS
  pserr::PacketStoreError read(const Eid& eid, std::string_view name, std::string& content) override;
  pserr::PacketStoreError write(const Eid& eid, std::string_view name, std::string_view bytes) override;
  Error remove(const Eid& eid, std::string_view name) override;
  Result<std::vector<std::string>> glob(const Eid& eid, std::string_view pattern) override;
  Result<format::Time> LastModified(const Eid& eid, std::string_view name) override;
  Result<format::Time> setAsModified(const Eid& eid, std::string_view name) override;
  Result<std::unique_ptr<arvoclient::IPacketContent>> openArchive(const Eid& eid, const std::string& path) override;
  Result<bool> fileExists(const Eid& eid, std::string_view name) override;
  std::shared_ptr<std::mutex> lockFor(const Eid& eid) override;
  format::Time now() override;

 private:
  std::string folderOf(const Eid& eid) const;
  std::string pathOf(const Eid& eid, std::string_view name) const;
  Error packetWalk(const std::function<void(const std::string&)>& visit);
  bool isMarkedForReUpload(const Eid& eid);
  std::vector<PacketPtr> notUploaded();

  const std::string path_;
  const std::shared_ptr<FileSystem> fs_;
  OrderedPacketMap packets_;
  std::mutex reuploadMutex_;
  std::vector<Eid> eidsForReupload_;
  const std::shared_ptr<IRegistrationDetailsProvider> registrationDetailsProvider_;
  const Clock now_;
  const Sleeper sleep_;
  std::mutex eidLocksMutex_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> eidLocks_;
};

// One enrolment's details as the local API lists them.
EnrollmentDetailsResponse constructEnrollmentDetails(const Packet& packet, const PacketMetadataFile& metadata);
// The descriptions of the processing status's sub-reject reasons, joined with ",".
std::string constructSubRejectReasonDesc(const std::optional<apienrolmentstatus::PacketProcessingStatus>& status);
// True when `text` is one of `values`, both lowered (Unicode lower case).
bool contains(const std::vector<std::string>& values, std::string_view text);

// The process's store: the first call makes it over <clientRoot>/data/packets-auto
// and runs a full scan (whose failure it answers); later calls answer the same
// store and ignore their arguments.
Result<PacketStore*> GetInstance(const std::string& clientRoot,
                                 std::shared_ptr<IRegistrationDetailsProvider> provider);

}  // namespace updagent::tq_enrollment_sync::ps
