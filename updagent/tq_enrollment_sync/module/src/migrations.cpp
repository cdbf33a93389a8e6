#include "updagent/tq_enrollment_sync/migrations.h"

#include <algorithm>
#include <array>

#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"

namespace updagent::tq_enrollment_sync {

using format::Sprintf;

namespace {

constexpr std::array<std::string_view, 9> kSkipReasons = {
    ps::ErrorUnmarshallingPacketMetadataDuringSync, ps::PacketMetadataNotFoundDuringSync, ps::InvalidEidInMetadata,
    ps::ErrorUnmarshallingPacketMetadataDuringUpload, ps::PacketMetadataNotFoundDuringUpload,
    ps::LocalPacketHashMismatch, ps::PacketZipNotFound, ps::MaxUploadRetryCountExceeded, ps::PacketMissingFromClient};

void unSkipPacketsWithOldSkipReasons(ps::PacketStore& store) {
  auto skipped = store.GetSkippedPackets();
  logger::Info(logger::PacketMigrationEvent, Sprintf("migrating %v packets", skipped.size()));
  for (const auto& packet : skipped) {
    const std::string reason = packet->GetSkipShortName();
    if (std::find(kSkipReasons.begin(), kSkipReasons.end(), reason) != kSkipReasons.end()) continue;
    if (auto error = packet->UnskipPacket()) {
      logger::Warn(logger::PacketMigrationErrorEvent,
                   Sprintf("error while removing packet skip file for packet %v, ignoring it. err: %v,%v,%v",
                           packet->Eid().String(), error.ShortName(), error.Error(),
                           error.NestedError() ? error.NestedError().Text() : std::string("<nil>")));
    }
  }
}

}  // namespace

void runMigrations(ps::PacketStore& store) { unSkipPacketsWithOldSkipReasons(store); }

}  // namespace updagent::tq_enrollment_sync
