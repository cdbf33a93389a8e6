#include "updagent/arvoservice/station_services.h"

#include <filesystem>

#include "updagent/model/catalogue.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {

Error OperatorDetailsService::Create(std::shared_ptr<const model::OperatorDetails> details) {
  std::shared_lock keys(keyChange_);
  if (!details) return Error("invalid operator details content");
  return arvoStore_.Write(details, true, true);
}

Result<std::shared_ptr<const model::OperatorDetails>> OperatorDetailsService::Get(std::string_view id) {
  std::shared_lock keys(keyChange_);
  const std::string path = model::OperatorDetailsFilePath(id);
  // An id that the catalogue refuses cannot have been stored, and its path may lead
  // outside the operators folder: it is not looked up.
  if (!model::IsKnownPath(path) || !arvoStore_.FileExists(path)) {
    return std::shared_ptr<const model::OperatorDetails>();
  }
  auto read = arvoStore_.Read(path);
  if (!read.ok()) return read.error();
  auto details = std::dynamic_pointer_cast<const model::OperatorDetails>(*read);
  if (!details) return Error("invalid operator details content");
  return details;
}

Result<arvostore::StoreObjectPtr> StationService::GetStationData(std::string_view path) {
  std::shared_lock keys(keyChange_);
  if (!arvoStore_.FileExists(path)) return arvostore::StoreObjectPtr();
  auto read = arvoStore_.Read(path);
  if (!read.ok()) {
    storelog::Error("error reading station data from path: " + std::string(path) +
                    " with error: " + read.error().Text());
    return arvostore::StoreObjectPtr();
  }
  return read;
}

Error StationService::StoreStationData(arvostore::StoreObjectPtr record) {
  if (!record) return Error("invalid station config details");
  return SaveStationData(std::move(record));
}

Error StationService::SaveStationData(arvostore::StoreObjectPtr record) {
  std::shared_lock keys(keyChange_);
  return arvoStore_.Write(std::move(record), true, true);
}

Error PacketService::CreateMetadata(std::shared_ptr<const model::PacketMetadata> metadata) {
  std::shared_lock keys(keyChange_);
  if (!metadata) return Error("invalid packet metadata");
  const std::string path = metadata->Path();
  if (arvoStore_.FileExists(path)) {
    if (Error error = arvoStore_.Delete(path)) {
      storelog::Error("unable to delete file");
      return error;
    }
  }
  return arvoStore_.Write(metadata, true, true);
}

std::string PacketService::GetTmpDirPath() const {
  return (std::filesystem::path(arvoStore_.GetBasePath()) / "packets-auto" / "tmp").string();
}

std::string GetMetadataPath(std::string_view eid) {
  return "/packets-auto/" + std::string(eid) + "/metadata.json";
}

Result<std::shared_ptr<const model::PacketMetadata>> PacketStoreService::GetMetadata(std::string_view eid) {
  std::shared_lock keys(keyChange_);
  const std::string path = GetMetadataPath(eid);
  if (!arvoStore_.FileExists(path)) {
    return Error("file not present", std::string(ErrReadingPacketMetadata));
  }
  auto read = arvoStore_.Read(path);
  if (!read.ok()) return read.error();
  auto metadata = std::dynamic_pointer_cast<const model::PacketMetadata>(*read);
  if (!metadata) {
    return Error("error reading packet metadata file for path " + path, std::string(ErrReadingPacketMetadata));
  }
  return metadata;
}

}  // namespace updagent::arvoservice
