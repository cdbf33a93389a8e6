#include "updagent/tq_enrollment_sync/process/sync_service.h"

#include <algorithm>

#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/process/eid_list.h"

namespace updagent::tq_enrollment_sync::process {

using applogger::field::String;
using format::Sprintf;

namespace {

std::vector<std::string> getEids(const std::vector<ps::PacketPtr>& batch) {
  std::vector<std::string> eids;
  for (const auto& packet : batch) {
    if (!packet->IsSkipped()) eids.push_back(packet->Eid().String());
  }
  return eids;
}

pserr::PacketStoreError SyncAsStoreError(const apishared::ApiError& error) {
  if (!error) return {};
  return pserr::PacketStoreError(error.ShortName(), error.Error(), error.NestedError());
}

}  // namespace

std::chrono::seconds BackOff(std::chrono::seconds base, int i) { return base * (1 << std::min(i, 3)); }

void skipPacketIfErrorIsNotRecoverable(ps::Packet& packet, const pserr::PacketStoreError& error) {
  std::string_view reason;
  if (error.ShortName() == ps::ErrUnmarshallingPacketMetadata) {
    reason = ps::ErrorUnmarshallingPacketMetadataDuringSync;
  } else if (error.ShortName() == ps::ErrNoPacketMetadata) {
    reason = ps::PacketMetadataNotFoundDuringSync;
  } else if (error.ShortName() == ps::ErrInvalidEidInMetadata) {
    reason = ps::InvalidEidInMetadata;
  } else {
    return;
  }
  packet.MarkAsSkipped(logger::PacketSyncSkipEvent, ps::NewSkipError(reason, error.Error()));
}

PacketSyncService::PacketSyncService(ps::PacketStore& packetStore,
                                     std::shared_ptr<const arvoclient::ArvoClient> arvoClient,
                                     std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus)
    : packetStore_(packetStore), arvoClient_(std::move(arvoClient)), registrationStatus_(std::move(registrationStatus)) {}

bool PacketSyncService::readyToSync() const { return arvoClient_->IsOnline() && registrationStatus_->IsRegistered(); }

void PacketSyncService::Start(const Sleeper& sleep) {
  logger::Info(logger::PacketSyncEvent, "starting packet sync service");
  ps::Eid lastEid = ps::ZeroEid();
  for (;;) {
    if (readyToSync()) {
      auto batch = packetStore_.PacketsForSync(lastEid, kBatchSize);
      if (batch.empty()) {
        logger::Debug(logger::PacketSyncEvent, "no packets to sync");
        lastEid = ps::ZeroEid();
      } else {
        bool stopped = false;
        auto [done, eid] = syncPackets(batch, sleep, stopped);
        if (stopped) return;
        if (done && eid) lastEid = *eid;
      }
    }
    if (!sleep(kCycleWait)) return;
  }
}

PacketSyncService::Outcome PacketSyncService::syncPackets(const std::vector<ps::PacketPtr>& batch,
                                                          const Sleeper& sleep, bool& stopped) {
  auto request = generateEnrolmentPacketSyncRequest(batch);
  if (request.Packet.empty()) return {true, std::nullopt};
  for (int i = 0; i < kAttempts; ++i) {
    auto outcome = attempt(batch, request);
    if (!readyToSync()) return {false, std::nullopt};
    if (outcome.first) return outcome;
    if (!sleep(BackOff(std::chrono::seconds(30), i))) {
      stopped = true;
      return {false, std::nullopt};
    }
  }
  return {false, std::nullopt};
}

apienrolment::EnrolmentPacketSyncRequest PacketSyncService::generateEnrolmentPacketSyncRequest(
    const std::vector<ps::PacketPtr>& batch) {
  apienrolment::EnrolmentPacketSyncRequest request;
  for (const auto& packet : batch) {
    ps::PacketMetadataFile metadata;
    if (auto error = packet->Metadata(metadata)) {
      logger::Error(logger::PacketSyncErrorEvent, "failed to create packet sync request", error,
                    {String("Eid", packet->Eid().String())});
      skipPacketIfErrorIsNotRecoverable(*packet, error);
      continue;
    }
    apienrolment::PacketSyncRequest entry;
    entry.Version = metadata.Version;
    entry.Metadata = std::move(metadata.Metadata);
    entry.PacketSignature = std::move(metadata.PacketSignature);
    entry.PacketSequenceSignature = std::move(metadata.PacketSequenceSignature);
    request.Packet.push_back(std::move(entry));
  }
  return request;
}

PacketSyncService::Outcome PacketSyncService::attempt(const std::vector<ps::PacketPtr>& batch,
                                                      const apienrolment::EnrolmentPacketSyncRequest& request) {
  auto result = arvoClient_->Sync(request);
  if (result.error) {
    logger::Error(logger::PacketSyncErrorEvent, Sprintf("eids tried for sync %s", FormatList(getEids(batch))),
                  SyncAsStoreError(result.error), {String("requestId", result.requestId)});
    return {false, std::nullopt};
  }
  if (!result.response || !result.response->PacketResponses || result.response->PacketResponses->empty()) {
    return {true, std::nullopt};
  }
  markPacketsAsSynced(batch, *result.response);
  return {true, ps::Eid(result.response->PacketResponses->back().Eid)};
}

void PacketSyncService::markPacketsAsSynced(const std::vector<ps::PacketPtr>& batch,
                                            const apienrolment::SyncResponse& response) {
  std::vector<std::string> succeeded, failed;
  const auto& entries = *response.PacketResponses;
  for (const auto& packet : batch) {
    const std::string eid = packet->Eid().String();
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.Eid == eid; });
    if (entry == entries.end()) {
      logger::Error(logger::PacketSyncErrorEvent, "packet not received in response", updagent::Error{},
                    {String("Eid", eid)});
      continue;
    }
    if (auto error = packet->SetStatusAsSynced(entry->ErrorMessage)) {
      logger::Error(logger::PacketSyncErrorEvent, "failed to update sync status", error,
                    {String("Eid", eid), String("status", entry->Status), String("syncError", entry->ErrorMessage)});
      failed.push_back(eid);
    } else {
      succeeded.push_back(eid);
    }
  }
  logger::Info(logger::PacketSyncEvent,
               Sprintf("sucesfully synced %v packets, sync failed for %v", FormatList(succeeded), FormatList(failed)));
}

}  // namespace updagent::tq_enrollment_sync::process
