// One packet folder in memory: its EID, its status and skip records as last
// read or written, its file access and the digests of its archives as last read.
// Every change is written to the folder in the same call, so the folder, not the
// memory, is the lasting state.
//
// Safe for concurrent use. Changes of the records run under the packet's EID
// lock, which every packet object of one folder shares; readers see a held
// record whole, old or new. A packet's lock is taken after the store's map lock,
// never before it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updagent/error.h"
#include "updagent/tq_enrollment_sync/ps/digesting_content.h"
#include "updagent/format/time.h"
#include "updagent/tq_enrollment_sync/pserr/pserr.h"
#include "updagent/tq_enrollment_sync/ps/eid.h"
#include "updagent/tq_enrollment_sync/ps/packet_records.h"

namespace updagent::tq_enrollment_sync::ps {

// Short names of the packet's errors.
inline constexpr std::string_view ErrNoPacketStatusFile = "ErrNoPacketStatusFile";
inline constexpr std::string_view ErrReadingPacketStatusFile = "ErrReadingPacketStatusFile";
inline constexpr std::string_view ErrUnmarshallingPacketStatus = "ErrUnmarshallingPacketStatus";
inline constexpr std::string_view ErrMarshallingPacketStatus = "ErrMarshallingPacketStatus";
inline constexpr std::string_view ErrWritingPacketStatusFile = "ErrWritingPacketStatusFile";
inline constexpr std::string_view ErrReadingPacketSkipFile = "ErrReadingPacketSkipFile";
inline constexpr std::string_view ErrUnmarshallingPacketSkipFile = "ErrUnmarshallingPacketSkipFile";
inline constexpr std::string_view ErrMarshallingPacketSkipFile = "ErrMarshallingPacketSkipFile";
inline constexpr std::string_view ErrWritingPacketSkipFile = "ErrWritingPacketSkipFile";
inline constexpr std::string_view ErrRemovingPacketSkipFile = "ErrRemovingPacketSkipFile";
inline constexpr std::string_view ErrNoPacketMetadata = "ErrNoPacketMetadata";
inline constexpr std::string_view ErrReadingPacketMetadata = "ErrReadingPacketMetadata";
inline constexpr std::string_view ErrUnmarshallingPacketMetadata = "ErrUnmarshallingPacketMetadata";
inline constexpr std::string_view ErrInvalidEidInMetadata = "ErrInvalidEidInMetadata";
inline constexpr std::string_view ErrReadingPacketGlob = "ErrReadingPacketGlob";
inline constexpr std::string_view ErrPacketZipNotFound = "ErrPacketZipNotFound";

// File access of packet folders, by EID and file name inside the folder.
class IPacketFS {
 public:
  virtual ~IPacketFS() = default;
  virtual pserr::PacketStoreError read(const Eid& eid, std::string_view name, std::string& content) = 0;
  virtual pserr::PacketStoreError write(const Eid& eid, std::string_view name, std::string_view bytes) = 0;
  // An absent file is no error.
  virtual Error remove(const Eid& eid, std::string_view name) = 0;
  // Full paths of the folder's entries that match `pattern`, in name order.
  virtual Result<std::vector<std::string>> glob(const Eid& eid, std::string_view pattern) = 0;
  virtual Result<format::Time> LastModified(const Eid& eid, std::string_view name) = 0;
  // Sets the file's access and modification times to now; answers that time.
  virtual Result<format::Time> setAsModified(const Eid& eid, std::string_view name) = 0;
  // The file's bytes for reading in pieces; `path` is a full path as glob gives it.
  virtual Result<std::unique_ptr<arvoclient::IPacketContent>> openArchive(const Eid& eid, const std::string& path) = 0;
  // True when the file or its ".old" companion exists.
  virtual Result<bool> fileExists(const Eid& eid, std::string_view name) = 0;
  // The lock that every packet object of the EID's folder shares.
  virtual std::shared_ptr<std::mutex> lockFor(const Eid& eid) = 0;
  virtual format::Time now() = 0;
};

class Packet {
 public:
  // newPacket: a packet of the folder, its records loaded (repairing what cannot
  // be read). Without file access nothing is loaded.
  // REQUIRES: `packetFs`, when given, outlives the packet.
  static std::shared_ptr<Packet> Load(ps::Eid eid, IPacketFS* packetFs);
  Packet(const Packet&) = delete;
  Packet& operator=(const Packet&) = delete;

  const ps::Eid& Eid() const { return eid_; }
  // "unknown" without a status record.
  PacketStatus Status() const;
  std::optional<apienrolmentstatus::PacketProcessingStatus> ProcessingStatus() const;
  // The status record's last change; the zero time without a record.
  format::Time LastModified() const;
  // A processing status is held and its state is exactly "COMPLETED" or "REJECTED".
  bool IsProcessingComplete() const;

  pserr::PacketStoreError SetStatusAsApproved();
  pserr::PacketStoreError SetStatusAsSynced(std::string_view syncError);
  pserr::PacketStoreError SetStatusAsUploaded();
  pserr::PacketStoreError SetProcessingStatus(apienrolmentstatus::PacketProcessingStatus status);
  // Records that the server had nothing new: renews the status file's times.
  void SetProcessingStatusAsChecked(std::string_view event);

  bool IsSkipped() const;
  // Writes the skip record unless one is held; failures are logged, not returned.
  void MarkAsSkipped(std::string_view event, const SkipError& skipError);
  pserr::PacketStoreError UnskipPacket();
  std::string GetSkipShortName() const;
  std::string GetSkipNestedErr() const;

  // The EID is the agency id, the station id and then 19 digits.
  bool BelongsTo(std::string_view agencyId, std::string_view stationId) const;

  // The metadata record: through the station store first, then the folder's
  // "metadata.json", then its "metadata.json.copy".
  pserr::PacketStoreError Metadata(PacketMetadataFile& metadata);
  // The archive ("*.pkt.zip"), or with `copy` its copy ("*.pkt.zip.copy"), read
  // from the file in pieces; its Finish keeps the file's digest (LastHash,
  // LastCopyHash). REQUIRES: the packet outlives the content.
  Result<std::unique_ptr<DigestingContent>> Content(bool copy);
  bool HasPacketCopy();
  std::string LastHash() const;
  std::string LastCopyHash() const;

  // Reads the skip and status records again; the packet then holds what was read
  // (no record after a failure). Answers the first failure.
  pserr::PacketStoreError refreshRecords();

 private:
  using StatusPtr = std::shared_ptr<const packetStatusFile>;
  using SkipPtr = std::shared_ptr<const packetSkipFile>;

  Packet(ps::Eid eid, IPacketFS* packetFs);
  void load();
  pserr::PacketStoreError readPacketStatusFile(StatusPtr& record);
  pserr::PacketStoreError readPacketSkipFile(SkipPtr& record);
  pserr::PacketStoreError writePacketStatusFile(const std::string& event, const packetStatusFile& record,
                                                format::Time& lastModified);
  pserr::PacketStoreError writePacketSkipFile(const SkipError& skipError);
  pserr::PacketStoreError setStatus(const std::string& event, packetStatusFile record);
  pserr::PacketStoreError setStatusAsApprovedLocked();
  pserr::PacketStoreError unskipLocked();
  void logSkipped(std::string_view event, const SkipError& skipError, const pserr::PacketStoreError& failure);
  pserr::PacketStoreError readMetadataFile(std::string_view name, PacketMetadataFile& metadata);
  pserr::PacketStoreError readFolderMetadataFile(std::string_view name, PacketMetadataFile& metadata);
  Result<std::string> packetGlob(std::string_view pattern);
  pserr::PacketStoreError globError(std::string_view pattern, const Result<std::vector<std::string>>& matches);

  StatusPtr statusFile() const;
  SkipPtr skipFile() const;
  void holdStatus(StatusPtr record);
  void holdSkip(SkipPtr record);

  const ps::Eid eid_;
  IPacketFS* const packetFs_;
  const std::shared_ptr<std::mutex> eidLock_;  // serialises changes of the folder's records

  mutable std::mutex fieldsMutex_;  // guards the fields below; held only to copy or swap them
  StatusPtr statusFile_;
  SkipPtr skipFile_;
  std::string lastHash_;
  std::string lastCopyHash_;
};

using PacketPtr = std::shared_ptr<Packet>;

}  // namespace updagent::tq_enrollment_sync::ps
