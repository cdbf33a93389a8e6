#include "key_change.h"

#include <optional>

#include "updagent/model/catalogue.h"
#include "updagent/model/registration.h"
#include "updagent/model/station_key.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {
namespace {

const std::string kPendingPath(model::kPendingStationKeyPath);

// A record written under another path than its own. Never cached: a read of that
// path gives the catalogue's record of it.
class RecordAt final : public arvostore::IStoreObject {
 public:
  RecordAt(arvostore::StoreObjectPtr record, std::string path)
      : record_(std::move(record)), path_(std::move(path)) {}
  Error FromJson(std::string_view) override { return Error("record written under another path is not read"); }
  bool IsCacheAble() const override { return false; }
  encrypter::EncKeyType KeyType() const override { return record_->KeyType(); }
  std::string Path() const override { return path_; }
  Result<std::string> ToJson() const override { return record_->ToJson(); }

 private:
  arvostore::StoreObjectPtr record_;
  std::string path_;
};

Result<std::shared_ptr<const model::StationKey>> readPendingKey(arvostore::ArvoStore& store) {
  auto read = store.Read(kPendingPath);
  if (!read.ok()) return Error::Wrap("error reading pending station key " + kPendingPath, read.error());
  auto record = std::dynamic_pointer_cast<const model::StationKey>(*read);
  if (!record) return Error("invalid pending station key content");
  return record;
}

bool signsWith(const std::string& key, std::string_view body, std::string_view signature) {
  encrypter::Encrypter probe;
  probe.SetStationKey(key);
  auto verified = probe.Verify(body, signature, encrypter::StationKey);
  return verified.ok() && *verified;
}

// The key, of the two, that signs the record's current file, else its backup: the
// copies a read takes first. Empty when neither is signed with either key.
std::optional<std::string> signingKeyOf(arvostore::ArvoStore& store, const std::string& path,
                                        const std::string& newKey, const std::string& oldKey) {
  const arvostore::RecordFiles files = store.FilesOf(path);
  for (const std::string* file : {&files.current, &files.backup}) {
    auto bytes = store.Files().ReadFile(*file);
    if (!bytes.ok()) continue;
    const auto [signature, body] = arvostore::SplitSignedFile(*bytes);
    for (const std::string* key : {&newKey, &oldKey}) {
      if (signsWith(*key, body, signature)) return *key;
    }
  }
  return std::nullopt;
}

// Reads the record with the key its files are signed with and writes it again under
// the new key. A record that no key reads is lost either way: that is only logged,
// so that it does not stop the others.
Error resign(arvostore::ArvoStore& store, encrypter::Encrypter& encrypter, const std::string& path,
             const std::string& newKey, const std::string& oldKey) {
  const auto key = signingKeyOf(store, path, newKey, oldKey);
  encrypter.SetStationKey(key.value_or(newKey));
  auto record = store.Read(path);
  if (!record.ok() && !key) {
    encrypter.SetStationKey(oldKey);
    record = store.Read(path);
  }
  encrypter.SetStationKey(newKey);
  if (!record.ok()) {
    storelog::Error("error reading " + path + " to sign it with the new station key: " + record.error().Text());
    return {};
  }
  if (Error error = store.Write(*record, true, true)) return Error::Wrap("error signing " + path + " with the new station key", error);
  return {};
}

}  // namespace

const std::vector<std::string>& StationDataPaths() {
  static const std::vector<std::string> paths = {
      model::GpsInfoFilePath(),         model::ScannerInfoFilePath(),
      model::ChecksumInfoFilePath(),    model::ChargesInfoFilePath(),
      model::PrintVarnalInfoFilePath(), model::EnrolmentInfoFilePath(),
      model::LocalisationInfoFilePath(), model::StationSettingsInfoFilePath(),
      model::DataKeyPath()};
  return paths;
}

const std::vector<std::string>& StationKeySignedPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> all = StationDataPaths();
    all.insert(all.end(), {kRegistrationPath, kRegistrationStatusPath});
    return all;
  }();
  return paths;
}

const std::string& PendingStationKeyPath() { return kPendingPath; }

Result<GeneratedKey> BeginStationKeyChange(arvostore::ArvoStore& store, const std::string& clientVersion) {
  auto record = std::make_shared<model::StationKey>();
  if (store.FileExists(kStationKeyPath)) {
    auto previous = readStationKeyIfExists(store);
    if (!previous.ok()) {
      storelog::Warn("previous station key file exists, error reading it: " + previous.error().Text());
    } else {
      record->PreviousKeyVersion = previous->version;
      record->PreviousKey.value = previous->key;
    }
  }
  auto generated = genKey();
  if (!generated.ok()) return Error::Wrap("error generating station key", generated.error());
  record->ClientVersion = clientVersion;
  record->KeyVersion = generated->version;
  record->Key.value = generated->key;
  if (Error error = store.Write(std::make_shared<RecordAt>(record, kPendingPath), true, false)) {
    return Error::Wrap("error writing station key file", error);
  }
  return generated;
}

Error CommitStationKeyChange(arvostore::ArvoStore& store) {
  auto pending = readPendingKey(store);
  if (!pending.ok()) return pending.error();
  if (Error error = store.Write(*pending, true, false)) return Error::Wrap("error writing station key file", error);
  return store.Delete(kPendingPath);
}

Error FinishInterruptedStationKeyChange(arvostore::ArvoStore& store, encrypter::Encrypter& encrypter) {
  if (!store.FileExists(kPendingPath)) return {};
  storelog::Info("finishing an interrupted station key change");
  auto pending = readPendingKey(store);
  if (!pending.ok()) return pending.error();
  const std::string& newKey = (*pending)->Key.value;
  const std::string& oldKey = (*pending)->PreviousKey.value;
  for (const std::string& path : StationKeySignedPaths()) {
    if (!store.FileExists(path)) continue;
    if (Error error = resign(store, encrypter, path, newKey, oldKey)) return error;
  }
  return CommitStationKeyChange(store);
}

}  // namespace updagent::arvoservice
