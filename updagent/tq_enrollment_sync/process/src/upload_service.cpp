#include "updagent/tq_enrollment_sync/process/upload_service.h"

#include <algorithm>

#include "updagent/arvoclient/packet_content.h"
#include "updagent/format/sprintf.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/process/sync_service.h"

namespace updagent::tq_enrollment_sync::process {

using applogger::field::String;
using format::Sprintf;

namespace {

UploadError FromApi(const apishared::ApiError& error) {
  if (!error) return {};
  return {UploadError::Kind::kApi, error, pserr::PacketStoreError(error.ShortName(), error.Error(), error.NestedError())};
}

UploadError FromStore(const pserr::PacketStoreError& error) {
  if (!error) return {};
  return {UploadError::Kind::kStore, {}, error};
}

// Reading a packet's content fails with the store's short names; anything
// without one is some other failure.
UploadError FromRead(const updagent::Error& error) {
  return {error.ShortName().empty() ? UploadError::Kind::kOther : UploadError::Kind::kStore, {},
          pserr::PacketStoreError(error.ShortName(), error.Text())};
}

std::vector<applogger::LogField> UploadFields(const std::string& requestId, const std::string& uploadId,
                                              const ps::Eid& eid) {
  return {String("Request Id", requestId), String("uploadId", uploadId), String("Eid", eid.String())};
}

}  // namespace

PacketUploadService::PacketUploadService(ps::PacketStore& packetStore, std::shared_ptr<RetryQueue> retryQueue,
                                         std::shared_ptr<const arvoclient::ArvoClient> arvoClient,
                                         std::int32_t backoffFactor,
                                         std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationStatus)
    : packetStore_(packetStore),
      retryQueue_(std::move(retryQueue)),
      arvoClient_(std::move(arvoClient)),
      backoffFactor_(backoffFactor),
      registrationStatus_(std::move(registrationStatus)) {}

bool PacketUploadService::readyToUpload() const {
  return arvoClient_->IsOnline() && registrationStatus_->IsRegistered();
}

std::chrono::seconds PacketUploadService::getBackoffTime(std::chrono::seconds base) const {
  return BackOff(base, backoffFactor_);
}

void PacketUploadService::adjustBackoffFactor(const UploadError& error) {
  if (!error) {
    if (backoffFactor_ > 0) --backoffFactor_;
  } else if (error.kind == UploadError::Kind::kApi && error.api.IsSystemError()) {
    if (backoffFactor_ < kMaxBackoffFactor) ++backoffFactor_;
  }
}

void PacketUploadService::Start(const Sleeper& sleep) {
  logger::Info(logger::PacketUploadEvent, "starting upload service");
  for (;;) {
    if (!uploadPass(sleep)) return;
    processRetryQueue();
  }
}

bool PacketUploadService::uploadPass(const Sleeper& sleep) {
  ps::Eid lastEid = ps::ZeroEid();
  for (;;) {
    if (!sleep(getBackoffTime(kBaseWait))) return false;
    if (!readyToUpload()) continue;
    auto batch = packetStore_.PacketsForUpload(lastEid, kBatchSize);
    std::erase_if(batch, [&](const ps::PacketPtr& packet) { return retryQueue_->HasItem(packet->Eid()); });
    if (batch.empty()) return true;
    lastEid = batch.back()->Eid();
    for (const auto& packet : batch) {
      uploadWithRetry(std::make_shared<RetryQueueItem>(packet));
      if (!sleep(getBackoffTime(kBaseWait))) return false;
    }
  }
}

void PacketUploadService::processRetryQueue() {
  logger::Debug(logger::PacketUploadEvent, "no packets to upload, processing retry queue");
  if (retryQueue_->IsEmpty()) {
    logger::Debug(logger::PacketUploadEvent, "no packets in retry queue");
    return;
  }
  uploadWithRetry(retryQueue_->Dequeue());
}

void PacketUploadService::uploadWithRetry(const RetryQueueItemPtr& item) {
  UploadError error = uploadPacket(*item->Packet());
  adjustBackoffFactor(error);
  if (error) retry(item, error);
}

UploadError PacketUploadService::uploadPacket(ps::Packet& packet) {
  Uploaded result = doPacketUpload(packet, false);
  const bool systemError = result.error.kind == UploadError::Kind::kApi && result.error.api.IsSystemError();
  if (result.error && !systemError && packet.HasPacketCopy()) result = doPacketUpload(packet, true);
  if (result.error) return result.error;
  if (auto error = packet.SetStatusAsUploaded()) {
    logger::Error(logger::PacketUploadErrorEvent, "packet upload status update failed", error,
                  UploadFields(result.requestId, result.uploadId, packet.Eid()));
    return FromStore(error);
  }
  packetStore_.SetReuploadComplete(packet.Eid());
  logger::Info(logger::PacketUploadEvent, "upload successful",
               UploadFields(result.requestId, result.uploadId, packet.Eid()));
  return {};
}

PacketUploadService::Uploaded PacketUploadService::doPacketUpload(ps::Packet& packet, bool copy) {
  auto content = packet.Content(copy);
  if (!content.ok()) {
    UploadError error = FromRead(content.error());
    logger::Error(logger::PacketUploadErrorEvent, Sprintf("error while reading packet. copy %t", copy), error.detail,
                  {String("Eid", packet.Eid().String())});
    return {{}, {}, error};
  }
  auto answer = arvoClient_->Upload(packet.Eid().String(), **content);
  // The digest covers the whole archive also after an upload that stopped part
  // way: a hash mismatch answered later is judged against it.
  if (auto digest = (*content)->Finish(); !digest.ok()) {
    logger::Error(logger::PacketUploadErrorEvent, Sprintf("error while reading packet. copy %t", copy),
                  FromRead(digest.error()).detail, {String("Eid", packet.Eid().String())});
  }
  if (answer.error) {
    UploadError error = FromApi(answer.error);
    logger::Error(logger::PacketUploadErrorEvent, "packet upload failed", error.detail,
                  UploadFields(answer.requestId, answer.message, packet.Eid()));
    return {{}, {}, error};
  }
  return {answer.requestId, answer.message, {}};
}

void PacketUploadService::retry(const RetryQueueItemPtr& item, const UploadError& error) {
  ps::Packet& packet = *item->Packet();
  Decision decision;
  if (error.kind == UploadError::Kind::kApi) {
    const auto& api = error.api;
    if (api.IsBusinessError() && api.ShortName() == "ErrPacketHashMismatch") {
      decision = evaluateApiHashMismatchError(packet);
    } else if (api.IsBusinessError() && api.ShortName() == "ErrPacketSyncNotFound") {
      if (!packet.SetStatusAsApproved()) return;
      decision.counts = true;
    } else if (!api.IsBusinessError()) {
      decision.counts = api.IsValidationError();
    }
  } else if (error.kind == UploadError::Kind::kStore) {
    decision = evaluatePsError(error.detail);
  }
  if (decision.skip) {
    packet.MarkAsSkipped(logger::PacketUploadSkipEvent, *decision.skip);
    return;
  }
  if (retryQueue_->Enqueue(logger::PacketUploadRetryEvent, item, decision.counts, error.detail)) {
    packet.MarkAsSkipped(logger::PacketUploadSkipEvent,
                         ps::NewSkipError(ps::MaxUploadRetryCountExceeded, error.detail.Error()));
  }
}

PacketUploadService::Decision PacketUploadService::evaluatePsError(const pserr::PacketStoreError& error) {
  if (error.ShortName() == ps::ErrPacketZipNotFound) {
    return {false, ps::NewSkipError(ps::PacketZipNotFound, error.Error())};
  }
  if (error.ShortName() == ps::ErrMarshallingPacketStatus || error.ShortName() == ps::ErrReadingPacketGlob) {
    return {true, std::nullopt};
  }
  return {};
}

PacketUploadService::Decision PacketUploadService::evaluateApiHashMismatchError(ps::Packet& packet) {
  ps::PacketMetadataFile metadata;
  if (auto error = packet.Metadata(metadata)) {
    if (error.ShortName() == ps::ErrUnmarshallingPacketMetadata) {
      return {false, ps::NewSkipError(ps::ErrorUnmarshallingPacketMetadataDuringUpload, error.Error())};
    }
    if (error.ShortName() == ps::ErrNoPacketMetadata) {
      return {false, ps::NewSkipError(ps::PacketMetadataNotFoundDuringUpload, error.Error())};
    }
    return {true, std::nullopt};
  }
  const std::string& expected = metadata.Metadata.Enrolment.PacketHash;
  if (expected == packet.LastHash() || expected == packet.LastCopyHash()) return {true, std::nullopt};
  return {false, ps::NewSkipError(ps::LocalPacketHashMismatch,
                                  Sprintf("packet hash mismatch: metadata hash: %s, packet hash: %s , packet copy hash: %s",
                                          expected, packet.LastHash(), packet.LastCopyHash()))};
}

}  // namespace updagent::tq_enrollment_sync::process
