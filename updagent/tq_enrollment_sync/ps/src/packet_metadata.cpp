// A packet's metadata lookup and archive reads.
#include "updagent/format/sprintf.h"
#include "json_decode.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/metadata_service.h"
#include "updagent/tq_enrollment_sync/ps/packet.h"
#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;
using pserr::PacketStoreError;

namespace {

bool isNoSealedRecord(const Error& error) {
  return error.ShortName() == FileNotFoundErr || error.ShortName() == ErrMetadataSyntax;
}

}  // namespace

PacketStoreError Packet::Metadata(PacketMetadataFile& metadata) {
  if (!readMetadataFile(kMetadataFileName, metadata)) return {};
  return readMetadataFile(kMetadataCopyFileName, metadata);
}

PacketStoreError Packet::readMetadataFile(std::string_view name, PacketMetadataFile& metadata) {
  if (auto service = GetPacketStoreService()) {
    PacketMetadataFile sealed;
    const Error error = service->GetMetadata(eid_.String(), sealed);
    if (!error) {
      metadata = std::move(sealed);
      return {};
    }
    // Any other failure is reported, never taken as "no metadata".
    if (!isNoSealedRecord(error)) {
      return PacketStoreError(std::string(ErrReadingPacketMetadata),
                              Sprintf("error reading packet metadata file for eid %v", eid_.String()), error);
    }
  }
  return readFolderMetadataFile(name, metadata);
}

PacketStoreError Packet::readFolderMetadataFile(std::string_view name, PacketMetadataFile& metadata) {
  const std::string message = Sprintf("error reading packet metadata file for eid %v", eid_.String());
  if (!packetFs_) return PacketStoreError(std::string(ErrNoPacketMetadata), message);
  std::string bytes;
  if (auto failure = packetFs_->read(eid_, name, bytes)) {
    const auto shortName = failure.ShortName() == FileNotFound ? ErrNoPacketMetadata : ErrReadingPacketMetadata;
    return PacketStoreError(std::string(shortName), message, failure.NestedError());
  }
  PacketMetadataFile decoded;
  if (auto error = DecodeJson(bytes, decoded)) {
    return PacketStoreError(std::string(ErrUnmarshallingPacketMetadata), message, error);
  }
  if (decoded.Metadata.Enrolment.Eid != eid_.String()) {
    return PacketStoreError(std::string(ErrInvalidEidInMetadata),
                            Sprintf("eid - %v in metadata does not match packet eid %v", decoded.Metadata.Enrolment.Eid,
                                    eid_.String()));
  }
  metadata = std::move(decoded);
  return {};
}

Result<std::string> Packet::packetGlob(std::string_view pattern) {
  if (!packetFs_) return Error("no file access", std::string(ErrReadingPacketGlob));
  auto matches = packetFs_->glob(eid_, pattern);
  if (!matches.ok()) {
    return PacketStoreError(std::string(ErrReadingPacketGlob),
                            Sprintf("error reading packetGlob file for %s %v", pattern, eid_.String()), matches.error())
        .AsError();
  }
  if (matches->empty()) {
    return PacketStoreError(std::string(ErrPacketZipNotFound), Sprintf("%s zip not found for %v", pattern, eid_.String()))
        .AsError();
  }
  if (matches->size() > 1) {
    logger::Warn(logger::PacketStoreWarnEvent,
                 Sprintf("[WarnMultiplePacketZipFound] %s for %s contains \n\t\t%d packet zip files, reading the "
                         "first pkt by default",
                         pattern, eid_.String(), matches->size()));
  }
  return matches->front();
}

Result<std::unique_ptr<DigestingContent>> Packet::Content(bool copy) {
  auto path = packetGlob(copy ? kPacketZipCopyPattern : kPacketZipPattern);
  if (!path.ok()) return path.error();
  auto file = packetFs_->openArchive(eid_, *path);
  if (!file.ok()) return file.error();
  return std::make_unique<DigestingContent>(std::move(*file), [this, copy](const std::string& digest) {
    std::lock_guard lock(fieldsMutex_);
    (copy ? lastCopyHash_ : lastHash_) = digest;
  });
}

bool Packet::HasPacketCopy() { return packetGlob(kPacketZipCopyPattern).ok(); }

}  // namespace updagent::tq_enrollment_sync::ps
