// The records of a packet folder: the status record ("packetstatus.json"), the
// skip record ("skip.json") and the metadata record ("metadata.json" and its
// plain copy "metadata.json.copy"), with the status texts and skip reasons.
// Plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "updagent/format/record.h"
#include "updagent/format/time.h"
#include "updagent/apienrolment/records.h"
#include "updagent/apienrolmentstatus/records.h"

namespace updagent::tq_enrollment_sync::ps {

// File names inside a packet folder.
inline constexpr std::string_view kPacketStatusFileName = "packetstatus.json";
inline constexpr std::string_view kSkipFileName = "skip.json";
inline constexpr std::string_view kMetadataFileName = "metadata.json";
inline constexpr std::string_view kMetadataCopyFileName = "metadata.json.copy";
inline constexpr std::string_view kPacketZipPattern = "*.pkt.zip";
inline constexpr std::string_view kPacketZipCopyPattern = "*.pkt.zip.copy";

// A packet's state, as its status record holds it.
using PacketStatus = std::string;
inline constexpr std::string_view StatusApproved = "approved";
inline constexpr std::string_view StatusSynced = "synced";
inline constexpr std::string_view StatusUploaded = "uploaded";
inline constexpr std::string_view StatusRejected = "rejected";
inline constexpr std::string_view StatusUnknown = "unknown";  // no status record, or no "status" key

struct packetStatusFile {
  PacketStatus Status{StatusUnknown};
  std::string SyncError;
  std::optional<apienrolmentstatus::PacketProcessingStatus> Processing;
  format::Time lastModified;  // not stored

  static constexpr auto JsonFields() {
    using format::Field;
    using R = packetStatusFile;
    return std::make_tuple(Field("status", &R::Status), Field("syncError", &R::SyncError),
                           Field("processing", &R::Processing, format::kOmitEmpty));
  }
};

// Why a packet is skipped: the reason's short name and the text of the error behind it.
struct SkipError {
  apienrolment::SkipReason ShortName;
  std::string NestedErr;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("ShortName", &SkipError::ShortName), Field("NestedErr", &SkipError::NestedErr));
  }
};

SkipError NewSkipError(std::string_view shortName, std::string_view errorText);

struct packetSkipFile {
  std::optional<ps::SkipError> Error;

  static constexpr auto JsonFields() { return std::make_tuple(format::Field("error", &packetSkipFile::Error)); }
};

struct PacketMetadataFile {
  std::optional<std::string> Version;
  apienrolment::Metadata Metadata;
  std::string PacketSignature;
  std::string PacketSequenceSignature;

  static constexpr auto JsonFields() {
    using format::Field;
    using R = PacketMetadataFile;
    return std::make_tuple(Field("version", &R::Version), Field("metadata", &R::Metadata),
                           Field("packetSignature", &R::PacketSignature),
                           Field("packetSequenceSignature", &R::PacketSequenceSignature));
  }
};

// The skip reasons with which the services mark packets that cannot be handled for good.
inline constexpr std::string_view ErrorUnmarshallingPacketMetadataDuringSync =
    "ErrorUnmarshallingPacketMetadataDuringSync";
inline constexpr std::string_view PacketMetadataNotFoundDuringSync = "PacketMetadataNotFoundDuringSync";
inline constexpr std::string_view InvalidEidInMetadata = "InvalidEidInMetadata";
inline constexpr std::string_view ErrorUnmarshallingPacketMetadataDuringUpload =
    "ErrorUnmarshallingPacketMetadataDuringUpload";
inline constexpr std::string_view PacketMetadataNotFoundDuringUpload = "PacketMetadataNotFoundDuringUpload";
inline constexpr std::string_view LocalPacketHashMismatch = "LocalPacketHashMismatch";
inline constexpr std::string_view PacketZipNotFound = "PacketZipNotFound";
inline constexpr std::string_view MaxUploadRetryCountExceeded = "MaxUploadRetryCountExceeded";
inline constexpr std::string_view PacketMissingFromClient = "PacketMissingFromClient";

}  // namespace updagent::tq_enrollment_sync::ps
