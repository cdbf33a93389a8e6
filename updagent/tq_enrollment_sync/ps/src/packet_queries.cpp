// The services' queries and the re-upload marks.
#include <algorithm>
#include <chrono>
#include <limits>

#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"
#include "time_order.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kSkippedLimit = 10000;

bool hasStatus(const Packet& packet, std::string_view status) { return packet.Status() == status; }

bool isNotUploaded(const Packet& packet) { return !packet.IsSkipped() && !hasStatus(packet, StatusUploaded); }

bool isUploaded(const Packet& packet) { return !packet.IsSkipped() && hasStatus(packet, StatusUploaded); }

std::pair<PacketPtr, PacketPtr> firstAndLast(const std::vector<PacketPtr>& packets) {
  if (packets.empty()) return {nullptr, nullptr};
  return {packets.front(), packets.back()};
}

// "YYYYMMDD" of the time in its own zone offset.
std::string localDate(const format::Time& when) {
  using namespace std::chrono;
  const sys_seconds local{seconds(when.UnixSeconds() + when.OffsetSeconds())};
  const year_month_day date{floor<days>(local)};
  return Sprintf("%04d%02d%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()));
}

}  // namespace

std::vector<PacketPtr> PacketStore::PacketsForSync(const Eid& from, std::size_t n) {
  return packets_.Filter(from, n,
                         [](const Packet& packet) { return !packet.IsSkipped() && hasStatus(packet, StatusApproved); });
}

std::vector<PacketPtr> PacketStore::PacketsForUpload(const Eid& from, std::size_t n) {
  return packets_.Filter(from, n, [this](const Packet& packet) {
    return !packet.IsSkipped() && (hasStatus(packet, StatusSynced) || isMarkedForReUpload(packet.Eid()));
  });
}

std::vector<PacketPtr> PacketStore::UploadedPackets() { return packets_.Filter(ZeroEid(), kNoLimit, isUploaded); }

std::vector<PacketPtr> PacketStore::notUploaded() { return packets_.Filter(ZeroEid(), kNoLimit, isNotUploaded); }

std::pair<PacketPtr, PacketPtr> PacketStore::GetOldestAndNewestNotUploadedPacket() {
  return firstAndLast(notUploaded());
}

std::pair<PacketPtr, PacketPtr> PacketStore::GetOldestAndNewestUploadedPacket() {
  return firstAndLast(UploadedPackets());
}

std::size_t PacketStore::GetTotalUnUploadedCount() { return notUploaded().size(); }

std::vector<PacketPtr> PacketStore::GetUnUploadedPacketsForToday() {
  const std::string today = localDate(now());
  return packets_.Filter(ZeroEid(), kNoLimit, [&](const Packet& packet) {
    return isNotUploaded(packet) && packet.Eid().Stamp().substr(0, today.size()) == today;
  });
}

PacketPtr PacketStore::GetLastPacket() {
  PacketPtr last;
  Eid best = ZeroEid();
  packets_.Walk([&](const PacketPtr& packet) {
    if (packet->Eid().DateCompare(best) == 1) {
      last = packet;
      best = packet->Eid();
    }
    return true;
  });
  return last;
}

std::vector<PacketPtr> PacketStore::GetSkippedPackets() {
  return packets_.Filter(ZeroEid(), kSkippedLimit, [](const Packet& packet) { return packet.IsSkipped(); });
}

std::pair<PacketPtr, bool> PacketStore::GetPacket(const Eid& eid) { return packets_.Get(eid); }

std::pair<Eid, std::optional<format::Time>> PacketStore::LastEidWithProcessingStatus(std::string_view agencyId,
                                                                                     std::string_view stationId) {
  Eid lastEid = ZeroEid();
  std::optional<format::Time> lastTime;
  packets_.Walk([&](const PacketPtr& packet) {
    const auto processing = packet->ProcessingStatus();
    const bool newer = processing && (!lastTime || IsBefore(*lastTime, processing->Timestamp));
    if (isUploaded(*packet) && packet->BelongsTo(agencyId, stationId) && newer) {
      lastEid = packet->Eid();
      lastTime = processing->Timestamp;
    }
    return true;
  });
  return {lastEid, lastTime};
}

std::vector<Eid> PacketStore::EidsWithoutProcessingStatus(const Eid& from, std::int64_t n) {
  const format::Time cutoff = SecondsBefore(now(), 48 * 3600);
  std::vector<Eid> eids;
  packets_.Walk([&](const PacketPtr& packet) {
    if (static_cast<std::int64_t>(eids.size()) >= n) return false;
    if (isUploaded(*packet) && packet->Eid().IsAfter(from) && IsBefore(packet->LastModified(), cutoff)) {
      eids.push_back(packet->Eid());
    }
    return true;
  });
  return eids;
}

std::vector<Eid> PacketStore::MarkForReupload(const std::vector<Eid>& eids) {
  std::vector<Eid> marked;
  std::vector<Eid> notFound;
  for (const Eid& eid : eids) {
    auto [packet, found] = GetPacket(eid);
    if (found) {
      marked.push_back(packet->Eid());
    } else {
      notFound.push_back(eid);
      logger::Warn(logger::PacketStoreWarnEvent,
                   Sprintf("error marking packet %v for reupload, packet not available in store", eid.String()));
    }
  }
  std::lock_guard lock(reuploadMutex_);
  eidsForReupload_ = std::move(marked);
  return notFound;
}

bool PacketStore::isMarkedForReUpload(const Eid& eid) {
  std::lock_guard lock(reuploadMutex_);
  return std::find(eidsForReupload_.begin(), eidsForReupload_.end(), eid) != eidsForReupload_.end();
}

bool PacketStore::SetReuploadComplete(const Eid& eid) {
  std::lock_guard lock(reuploadMutex_);
  auto found = std::find(eidsForReupload_.begin(), eidsForReupload_.end(), eid);
  if (found == eidsForReupload_.end()) return false;
  if (found + 1 != eidsForReupload_.end()) *found = std::move(eidsForReupload_.back());
  eidsForReupload_.pop_back();
  return true;
}

}  // namespace updagent::tq_enrollment_sync::ps
