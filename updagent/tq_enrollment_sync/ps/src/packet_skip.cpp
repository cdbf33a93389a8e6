// The skip overlay of a packet: "skip.json" present exactly while it is skipped.
#include "updagent/applogger/any_field.h"
#include "updagent/format/sprintf.h"
#include "json_decode.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/logger/logger.h"
#include "updagent/tq_enrollment_sync/ps/packet.h"
#include "updagent/tq_enrollment_sync/ps/recoverable_file.h"

namespace updagent::tq_enrollment_sync::ps {

using format::Sprintf;
using pserr::PacketStoreError;

PacketStoreError Packet::readPacketSkipFile(SkipPtr& record) {
  record = nullptr;
  std::string bytes;
  if (auto failure = packetFs_->read(eid_, kSkipFileName, bytes)) {
    if (failure.ShortName() == FileNotFound) return {};
    return PacketStoreError(std::string(ErrReadingPacketSkipFile),
                            Sprintf("error reading packet skip file for eid %v", eid_.String()), failure.AsError());
  }
  packetSkipFile decoded;
  if (auto error = DecodeJson(bytes, decoded)) {
    return PacketStoreError(std::string(ErrUnmarshallingPacketSkipFile),
                            Sprintf("error unmarshalling packet skip file for eid %v", eid_.String()), error);
  }
  record = std::make_shared<const packetSkipFile>(std::move(decoded));
  return {};
}

PacketStoreError Packet::writePacketSkipFile(const SkipError& skipError) {
  if (skipFile()) return {};
  packetSkipFile record{skipError};
  auto bytes = jsonkit::Marshal(record);
  if (!bytes.ok()) {
    return PacketStoreError(std::string(ErrMarshallingPacketSkipFile),
                            Sprintf("error marshalling skip file for eid %v", eid_.String()), bytes.error());
  }
  if (packetFs_) {
    if (auto failure = packetFs_->write(eid_, kSkipFileName, *bytes)) {
      return PacketStoreError(std::string(ErrWritingPacketSkipFile),
                              Sprintf("error writing skip file for eid %v", eid_.String()), failure.NestedError());
    }
  }
  holdSkip(std::make_shared<const packetSkipFile>(std::move(record)));
  return {};
}

void Packet::MarkAsSkipped(std::string_view event, const SkipError& skipError) {
  std::lock_guard lock(*eidLock_);
  logSkipped(event, skipError, writePacketSkipFile(skipError));
}

void Packet::logSkipped(std::string_view event, const SkipError& skipError, const PacketStoreError& failure) {
  logger::Fields fields{applogger::field::Any("skipError", skipError),
                        applogger::field::String("Eid", eid_.String())};
  if (failure) {
    logger::Error(event, "error occurred while writing skip file", failure, std::move(fields));
  } else {
    logger::Info(event, Sprintf("eid %v is skipped", eid_.String()), std::move(fields));
  }
}

PacketStoreError Packet::unskipLocked() {
  holdSkip(nullptr);
  if (!packetFs_) return {};
  if (auto error = packetFs_->remove(eid_, kSkipFileName)) {
    return PacketStoreError(std::string(ErrRemovingPacketSkipFile),
                            Sprintf("error removing packet skip file for eid %v", eid_.String()), error);
  }
  return {};
}

PacketStoreError Packet::UnskipPacket() {
  std::lock_guard lock(*eidLock_);
  return unskipLocked();
}

bool Packet::IsSkipped() const { return skipFile() != nullptr; }

std::string Packet::GetSkipShortName() const {
  auto held = skipFile();
  return held && held->Error ? held->Error->ShortName : std::string();
}

std::string Packet::GetSkipNestedErr() const {
  auto held = skipFile();
  return held && held->Error ? held->Error->NestedErr : std::string();
}

}  // namespace updagent::tq_enrollment_sync::ps
