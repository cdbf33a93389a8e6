#include "updagent/model/catalogue.h"

#include <functional>
#include <regex>
#include <vector>

#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"
#include "updagent/model/registration.h"
#include "updagent/model/station_data.h"
#include "updagent/model/station_key.h"

namespace updagent::model {
namespace {

using Maker = std::function<std::shared_ptr<arvostore::IStoreObject>(std::string_view path)>;

struct Entry {
  std::string_view fixedName;  // compared ignoring letter case; empty for a pattern
  const std::regex* pattern;
  Maker make;
  bool (*alsoRequires)(std::string_view path) = nullptr;
};

template <class R>
Entry fixed() {
  return {R::kPath, nullptr, [](std::string_view) { return std::make_shared<R>(); }, nullptr};
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The ids "", "." and ".." would place the file outside the operator's own folder.
bool isOperatorFolderName(std::string_view path) {
  const std::string_view id = path.substr(10, path.size() - 10 - 17);  // "operators/", "/syncdetails.json"
  return !id.empty() && id != "." && id != "..";
}

const std::vector<Entry>& entries() {
  static const std::regex operatorDetails("^operators/[a-zA-Z0-9._-]*/syncdetails.json$");
  static const std::regex tempPacketMetadata("^/packets-auto/tmp/metadata\\.json$");
  static const std::regex packetMetadata("^/packets-auto/[0-9]+/metadata\\.json$");
  static const std::vector<Entry> list = {
      fixed<Registration>(),
      fixed<RegistrationStatus>(),
      fixed<StationKey>(),
      fixed<UpdatedStationKey>(),
      {{}, &operatorDetails, [](std::string_view) { return std::make_shared<OperatorDetails>(); },
       &isOperatorFolderName},
      fixed<GpsInfo>(),
      fixed<DataKey>(),
      fixed<ScannerInfo>(),
      {{}, &tempPacketMetadata, [](std::string_view) { return NewTempPacketMetadata(); }},
      {{}, &packetMetadata, [](std::string_view path) { return NewPacketMetadata(std::string(path)); }},
      fixed<LocalisationInfo>(),
      fixed<PrintVarnalInfo>(),
      fixed<EnrolmentInfo>(),
      fixed<ChargesInfo>(),
      fixed<StationSettingsInfo>(),
      fixed<ChecksumInfo>(),
  };
  return list;
}

const Entry* entryFor(std::string_view path) {
  for (const Entry& entry : entries()) {
    if (entry.pattern) {
      if (!std::regex_match(path.begin(), path.end(), *entry.pattern)) continue;
      if (entry.alsoRequires && !entry.alsoRequires(path)) return nullptr;
      return &entry;
    }
    if (equalFold(entry.fixedName, path)) return &entry;
  }
  return nullptr;
}

class ModelCatalogue final : public arvostore::IStoreCatalogue {
 public:
  bool Recognises(std::string_view path) const override { return IsKnownPath(path); }
  Result<std::shared_ptr<arvostore::IStoreObject>> GetStoreObject(
      std::string_view path, std::string_view body) const override {
    return model::GetStoreObject(path, body);
  }
};

}  // namespace

bool IsKnownPath(std::string_view path) { return entryFor(path) != nullptr; }

Result<std::shared_ptr<arvostore::IStoreObject>> GetStoreObject(std::string_view path,
                                                                std::string_view body) {
  const Entry* entry = entryFor(path);
  if (!entry) return Error("unknown filename requested for read: " + std::string(path));
  auto record = entry->make(path);
  if (auto error = record->FromJson(body)) return error;
  return record;
}

const arvostore::IStoreCatalogue& Catalogue() {
  static const ModelCatalogue catalogue;
  return catalogue;
}

std::string DataKeyPath() { return std::string(DataKey::kPath); }
std::string GpsInfoFilePath() { return std::string(GpsInfo::kPath); }
std::string ScannerInfoFilePath() { return std::string(ScannerInfo::kPath); }
std::string LocalisationInfoFilePath() { return std::string(LocalisationInfo::kPath); }
std::string PrintVarnalInfoFilePath() { return std::string(PrintVarnalInfo::kPath); }
std::string EnrolmentInfoFilePath() { return std::string(EnrolmentInfo::kPath); }
std::string ChargesInfoFilePath() { return std::string(ChargesInfo::kPath); }
std::string StationSettingsInfoFilePath() { return std::string(StationSettingsInfo::kPath); }
std::string ChecksumInfoFilePath() { return std::string(ChecksumInfo::kPath); }

}  // namespace updagent::model
