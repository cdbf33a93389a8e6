// Loading a packet folder's records and the packet's state transitions.
#include "updagent/tq_enrollment_sync/ps/packet.h"

#include "updagent/format/sprintf.h"
#include "json_decode.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;
using pserr::PacketStoreError;

namespace {

std::shared_ptr<std::mutex> lockOf(const Eid& eid, IPacketFS* packetFs) {
  return packetFs ? packetFs->lockFor(eid) : std::make_shared<std::mutex>();
}

}  // namespace

SkipError NewSkipError(std::string_view shortName, std::string_view errorText) {
  return SkipError{std::string(shortName), std::string(errorText)};
}

Packet::Packet(ps::Eid eid, IPacketFS* packetFs)
    : eid_(std::move(eid)), packetFs_(packetFs), eidLock_(lockOf(eid_, packetFs)) {}

std::shared_ptr<Packet> Packet::Load(ps::Eid eid, IPacketFS* packetFs) {
  std::shared_ptr<Packet> packet(new Packet(std::move(eid), packetFs));
  if (packetFs) packet->load();
  return packet;
}

void Packet::load() {
  std::lock_guard lock(*eidLock_);
  SkipPtr skip;
  if (auto failure = readPacketSkipFile(skip)) {
    logger::Warn(logger::PacketStoreWarnEvent,
                 Sprintf("error reading packet skip file %v: %v,%v,%v. will attempt to remove it.", eid_.String(),
                         failure.ShortName(), failure.Error(), failure.NestedError()));
    if (auto removal = unskipLocked()) {
      logger::Warn(logger::PacketStoreWarnEvent,
                   Sprintf("error while removing packet skip file for packet %v, ignoring it. err: %v,%v,%v",
                           eid_.String(), removal.ShortName(), removal.Error(), removal.NestedError()));
    }
  } else {
    holdSkip(skip);
  }
  StatusPtr status;
  if (auto failure = readPacketStatusFile(status)) {
    logger::Warn(logger::PacketStoreWarnEvent,
                 Sprintf("error reading status file for packet %v: %v,%v,%v. recreating status file with status as "
                         "approved.",
                         eid_.String(), failure.ShortName(), failure.Error(), failure.NestedError()));
    if (auto reset = setStatusAsApprovedLocked()) {
      logger::Warn(logger::PacketStoreWarnEvent,
                   Sprintf("error resetting status as approved for packet %v, error while writing status file, "
                           "ignoring it. err: %v,%v,%v",
                           eid_.String(), reset.ShortName(), reset.Error(), reset.NestedError()));
    }
  } else {
    holdStatus(status);
  }
}

PacketStoreError Packet::readPacketStatusFile(StatusPtr& record) {
  std::string bytes;
  if (auto failure = packetFs_->read(eid_, kPacketStatusFileName, bytes)) {
    const auto shortName = failure.ShortName() == FileNotFound ? ErrNoPacketStatusFile : ErrReadingPacketStatusFile;
    return PacketStoreError(std::string(shortName),
                            Sprintf("error reading packet packetstatus file for eid %v", eid_.String()),
                            failure.NestedError());
  }
  packetStatusFile decoded;
  if (auto held = statusFile()) decoded.Processing = held->Processing;
  if (auto error = DecodeJson(bytes, decoded)) {
    return PacketStoreError(std::string(ErrUnmarshallingPacketStatus),
                            Sprintf("error unmarshalling packetstatus file for eid: %v ", eid_.String()), error);
  }
  auto modified = packetFs_->LastModified(eid_, kPacketStatusFileName);
  if (modified.ok()) {
    decoded.lastModified = *modified;
  } else {
    logger::Warn(logger::PacketScanEvent,
                 Sprintf("error reading last modified for packetstatus for eid %v, falling back to now. err %v",
                         eid_.String(), modified.error()));
    decoded.lastModified = packetFs_->now();
  }
  record = std::make_shared<const packetStatusFile>(std::move(decoded));
  return {};
}

PacketStoreError Packet::writePacketStatusFile(const std::string& event, const packetStatusFile& record,
                                               format::Time& lastModified) {
  auto bytes = jsonkit::Marshal(record);
  if (!bytes.ok()) {
    return PacketStoreError(std::string(ErrMarshallingPacketStatus),
                            Sprintf("error marshalling packetstatus for eid %v", eid_.String()), bytes.error());
  }
  if (auto failure = packetFs_->write(eid_, kPacketStatusFileName, *bytes)) {
    return PacketStoreError(std::string(ErrWritingPacketStatusFile),
                            Sprintf("error write packetstatus file for eid %v", eid_.String()), failure.NestedError());
  }
  auto modified = packetFs_->LastModified(eid_, kPacketStatusFileName);
  if (modified.ok()) {
    lastModified = *modified;
  } else {
    logger::Warn(event, Sprintf("error reading last modified of the written packetstatus file for eid %v, falling "
                                "back to now. err %v",
                                eid_.String(), modified.error()));
    lastModified = packetFs_->now();
  }
  return {};
}

PacketStoreError Packet::setStatus(const std::string& event, packetStatusFile record) {
  record.lastModified = packetFs_ ? packetFs_->now() : format::Time::Now();
  holdStatus(std::make_shared<const packetStatusFile>(record));
  if (!packetFs_) return {};
  format::Time written;
  if (auto failure = writePacketStatusFile(event, record, written)) return failure;
  record.lastModified = written;
  holdStatus(std::make_shared<const packetStatusFile>(std::move(record)));
  return {};
}

PacketStoreError Packet::setStatusAsApprovedLocked() {
  if (auto failure = unskipLocked()) {
    logger::Warn(logger::PacketStoreWarnEvent,
                 Sprintf("error while setting status of the packet as approved, ignoring err: %v", failure.Error()));
  }
  packetStatusFile record;
  record.Status = std::string(StatusApproved);
  if (auto held = statusFile()) record.Processing = held->Processing;
  return setStatus(std::string(logger::SetApprovedStatusEvent), std::move(record));
}

PacketStoreError Packet::SetStatusAsApproved() {
  std::lock_guard lock(*eidLock_);
  return setStatusAsApprovedLocked();
}

PacketStoreError Packet::SetStatusAsSynced(std::string_view syncError) {
  std::lock_guard lock(*eidLock_);
  packetStatusFile record;
  record.Status = std::string(StatusSynced);
  record.SyncError = std::string(syncError);
  if (auto held = statusFile()) record.Processing = held->Processing;
  return setStatus(std::string(logger::SetSyncStatusEvent), std::move(record));
}

PacketStoreError Packet::SetStatusAsUploaded() {
  std::lock_guard lock(*eidLock_);
  packetStatusFile record;
  record.Status = std::string(StatusUploaded);
  if (auto held = statusFile()) {
    record.SyncError = held->SyncError;
    record.Processing = held->Processing;
  }
  return setStatus(std::string(logger::SetUploadStatusEvent), std::move(record));
}

PacketStoreError Packet::SetProcessingStatus(apienrolmentstatus::PacketProcessingStatus status) {
  std::lock_guard lock(*eidLock_);
  packetStatusFile record;
  if (auto held = statusFile()) {
    record.Status = held->Status;
    record.SyncError = held->SyncError;
  }
  record.Processing = std::move(status);
  return setStatus(std::string(logger::SetProcessingStatusEvent), std::move(record));
}

void Packet::SetProcessingStatusAsChecked(std::string_view event) {
  std::lock_guard lock(*eidLock_);
  if (!packetFs_) return;
  format::Time checked;
  auto modified = packetFs_->setAsModified(eid_, kPacketStatusFileName);
  if (modified.ok()) {
    checked = *modified;
  } else {
    logger::Error(event, "error setting last modified time for packetstatus file, falling back to now",
                  modified.error(), {applogger::field::String("Eid", eid_.String())});
    checked = packetFs_->now();
  }
  if (auto held = statusFile()) {
    auto renewed = std::make_shared<packetStatusFile>(*held);
    renewed->lastModified = checked;
    holdStatus(std::move(renewed));
  }
}

bool Packet::BelongsTo(std::string_view agencyId, std::string_view stationId) const {
  constexpr std::size_t kStampDigits = 19;
  const std::string& text = eid_.String();
  const std::size_t prefix = agencyId.size() + stationId.size();
  if (text.size() != prefix + kStampDigits) return false;
  if (text.compare(0, agencyId.size(), agencyId) != 0) return false;
  if (text.compare(agencyId.size(), stationId.size(), stationId) != 0) return false;
  for (std::size_t i = prefix; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

PacketStoreError Packet::refreshRecords() {
  std::lock_guard lock(*eidLock_);
  SkipPtr skip;
  auto skipFailure = readPacketSkipFile(skip);
  holdSkip(skipFailure ? nullptr : skip);
  if (skipFailure) return skipFailure;
  StatusPtr status;
  auto statusFailure = readPacketStatusFile(status);
  holdStatus(statusFailure ? nullptr : status);
  return statusFailure;
}

PacketStatus Packet::Status() const {
  auto held = statusFile();
  return held ? held->Status : std::string(StatusUnknown);
}

std::optional<apienrolmentstatus::PacketProcessingStatus> Packet::ProcessingStatus() const {
  auto held = statusFile();
  if (!held) return std::nullopt;
  return held->Processing;
}

format::Time Packet::LastModified() const {
  auto held = statusFile();
  return held ? held->lastModified : format::Time();
}

bool Packet::IsProcessingComplete() const {
  auto held = statusFile();
  if (!held || !held->Processing) return false;
  return held->Processing->PacketState == "COMPLETED" || held->Processing->PacketState == "REJECTED";
}

Packet::StatusPtr Packet::statusFile() const {
  std::lock_guard lock(fieldsMutex_);
  return statusFile_;
}

Packet::SkipPtr Packet::skipFile() const {
  std::lock_guard lock(fieldsMutex_);
  return skipFile_;
}

void Packet::holdStatus(StatusPtr record) {
  std::lock_guard lock(fieldsMutex_);
  statusFile_ = std::move(record);
}

void Packet::holdSkip(SkipPtr record) {
  std::lock_guard lock(fieldsMutex_);
  skipFile_ = std::move(record);
}

std::string Packet::LastHash() const {
  std::lock_guard lock(fieldsMutex_);
  return lastHash_;
}

std::string Packet::LastCopyHash() const {
  std::lock_guard lock(fieldsMutex_);
  return lastCopyHash_;
}

}  // namespace updagent::tq_enrollment_sync::ps
