#include "updagent/model/catalogue.h"

#include <cctype>
#include <functional>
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
  bool (*pattern)(std::string_view path);  // matches the path as it is, letter case included
  Maker make;
};

template <class R>
Entry fixed() {
  return {R::kPath, nullptr, [](std::string_view) { return std::make_shared<R>(); }};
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

// The length of the run of characters at the start of `text` that `accepts` takes.
template <class Accepts>
std::size_t spanOf(std::string_view text, Accepts accepts) {
  std::size_t n = 0;
  while (n < text.size() && accepts(static_cast<unsigned char>(text[n]))) ++n;
  return n;
}

bool consume(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// ^operators/[a-zA-Z0-9._-]*/syncdetails.json$ (the "." before "json" takes any
// character but a line end), except the ids "", "." and "..", which would place the
// file outside the operator's own folder.
bool isOperatorDetailsPath(std::string_view path) {
  if (!consume(path, "operators/")) return false;
  const std::size_t idLength =
      spanOf(path, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
  const std::string_view id = path.substr(0, idLength);
  if (id.empty() || id == "." || id == "..") return false;
  path.remove_prefix(idLength);
  return consume(path, "/syncdetails") && path.size() == 5 && path[0] != '\n' && path[0] != '\r' &&
         path.substr(1) == "json";
}

bool isTempPacketMetadataPath(std::string_view path) { return path == kTempPacketMetadataPath; }

// ^/packets-auto/[0-9]+/metadata\.json$
bool isPacketMetadataPath(std::string_view path) {
  if (!consume(path, "/packets-auto/")) return false;
  const std::size_t digits = spanOf(path, [](unsigned char c) { return std::isdigit(c) != 0; });
  return digits > 0 && path.substr(digits) == "/metadata.json";
}

const std::vector<Entry>& entries() {
  static const std::vector<Entry> list = {
      fixed<Registration>(),
      fixed<RegistrationStatus>(),
      fixed<StationKey>(),
      {kPendingStationKeyPath, nullptr, [](std::string_view) { return std::make_shared<StationKey>(); }},
      fixed<UpdatedStationKey>(),
      {{}, &isOperatorDetailsPath, [](std::string_view) { return std::make_shared<OperatorDetails>(); }},
      fixed<GpsInfo>(),
      fixed<DataKey>(),
      fixed<ScannerInfo>(),
      {{}, &isTempPacketMetadataPath, [](std::string_view) { return NewTempPacketMetadata(); }},
      {{}, &isPacketMetadataPath, [](std::string_view path) { return NewPacketMetadata(std::string(path)); }},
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
      if (entry.pattern(path)) return &entry;
      continue;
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
  Result<encrypter::EncKeyType> KeyTypeOf(std::string_view path) const override {
    const Entry* entry = entryFor(path);
    if (!entry) return Error("unknown filename requested for read: " + std::string(path));
    return entry->make(path)->KeyType();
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
