#include "station_key_loader.h"

#include "key_change.h"

#include <filesystem>

#include "updagent/model/catalogue.h"
#include "updagent/model/station_key.h"
#include "updagent/storelog/storelog.h"

namespace updagent::arvoservice {
namespace {

void logStartupReadFailure(const Error& error) {
  storelog::Error("error reading " + kStationKeyPath + " on startup: " + error.Text());
}

// One stored copy read as plain key texts (nothing opened or verified).
Result<KeyVersions> versionsInCopy(arvostore::ArvoStore& store, const std::string& file) {
  auto bytes = store.Files().ReadFile(file);
  if (!bytes.ok()) return bytes.error();
  model::UpdatedStationKey plain;
  if (Error error = plain.FromJson(arvostore::SplitSignedFile(*bytes).second)) return error;
  return KeyVersions{plain.ClientVersion, plain.KeyVersion, plain.PreviousKeyVersion};
}

}  // namespace

Result<KeyVersions> readPlainStationKeyVersions(const std::string& path, arvostore::ArvoStore& store) {
  const arvostore::RecordFiles files = store.FilesOf(path);
  std::string failures;
  for (const std::string* file : {&files.current, &files.backup, &files.old}) {
    auto versions = versionsInCopy(store, *file);
    if (versions.ok()) return versions;
    failures += (failures.empty() ? "error reading " : file == &files.old ? " and reading " : ", reading ") +
                *file + ": " + versions.error().Text();
  }
  return Error(failures);
}

Result<KeyVersions> readUpdatedStationKeyFileVersions(const std::string& path, arvostore::ArvoStore& store) {
  auto read = store.ReadPlain(path);
  if (!read.ok()) return Error::Wrap("error reading " + path + " without sign verification", read.error());
  auto updated = std::dynamic_pointer_cast<const model::UpdatedStationKey>(*read);
  if (!updated) {
    return Error("error reading " + path + " without sign verification: invalid station key content");
  }
  return KeyVersions{updated->ClientVersion, updated->KeyVersion, updated->PreviousKeyVersion};
}

Error compareStationKeyVersionsWithUpdated(const std::string& clientVersion, arvostore::ArvoStore& store) {
  if (!store.FileExists(kStationKeyPath) || !store.FileExists(kUpdatedStationKeyPath)) return {};
  auto current = readPlainStationKeyVersions(kStationKeyPath, store);
  if (!current.ok()) {
    return Error::Wrap("error reading current station key " + kStationKeyPath +
                           " to compare versions with " + kUpdatedStationKeyPath,
                       current.error());
  }
  if (clientVersion == current->clientVersion) {
    return Error("error reading current station key " + kStationKeyPath +
                 " but the client versions match: " + clientVersion);
  }
  auto updated = readUpdatedStationKeyFileVersions(kUpdatedStationKeyPath, store);
  if (!updated.ok()) return updated.error();
  if (clientVersion != updated->clientVersion) {
    return Error("error reading current station key " + kStationKeyPath + " and the current client version(" +
                 clientVersion + ") in updated station key(" + updated->clientVersion + ") do not match");
  }
  if (current->keyVersion != updated->keyVersion ||
      current->previousKeyVersion != updated->previousKeyVersion) {
    return Error("mismatch in station key versions, current station keyversion " + current->keyVersion +
                 ", prevKeyVersion " + current->previousKeyVersion + " and updated station key version " +
                 updated->keyVersion + ", prevKeyVersion " + updated->previousKeyVersion);
  }
  return {};
}

Result<GeneratedKey> updateStationKeyIfExists(const std::string& clientDirectory,
                                              RegistrationService& service, arvostore::ArvoStore& store) {
  const std::string marker = (std::filesystem::path(clientDirectory) / "ota.ready").string();
  if (!store.Files().IsAbsent(marker) || !store.FileExists(kUpdatedStationKeyPath)) return GeneratedKey{};
  storelog::Info("found updated station key, performing rename");
  if (Error error = service.updateStationKey()) return Error::Wrap("error updating station key", error);
  auto loaded = readStationKeyIfExists(store);
  if (!loaded.ok()) {
    return Error("error loading station key after rename " + kUpdatedStationKeyPath + " to " +
                 kStationKeyPath + ", " + loaded.error().Text());
  }
  return loaded;
}

Result<std::string> loadStationKey(const std::string& clientDirectory, RegistrationService& service,
                                   arvostore::ArvoStore& store, encrypter::Encrypter& encrypter,
                                   IClientVersionProvider& versionProvider) {
  auto loaded = readStationKeyIfExists(store);
  if (loaded.ok()) {
    // A station without a key file (not registered yet) keeps the encrypter's
    // empty key: handing it over would log a key-size error at every start.
    if (!loaded->key.empty() || encrypter.IsStationKeyAvailable()) encrypter.SetStationKey(loaded->key);
    return loaded->version;
  }
  const Error readFailure = loaded.error();
  logStartupReadFailure(readFailure);
  auto clientVersion = versionProvider.GetArvoFullVersion();
  if (!clientVersion.ok()) {
    return Error::Wrap("error reading client version to compare with station key client version",
                       clientVersion.error());
  }
  if (Error error = compareStationKeyVersionsWithUpdated(*clientVersion, store)) return error;
  auto updated = updateStationKeyIfExists(clientDirectory, service, store);
  if (!updated.ok()) return updated.error();
  if (updated->key.empty()) return readFailure;
  encrypter.SetStationKey(updated->key);
  return updated->version;
}

void RegistrationService::failStartup(std::string_view context, const Error& cause) {
  const Error error = Error::Wrap(context, cause);
  storelog::Error(error.Text());
  setStartupKeyError(error);
}

void RegistrationService::InitializeRegService(const std::string& clientDirectory) {
  if (Error error = FinishInterruptedStationKeyChange(arvoStore_, encrypter_)) {
    storelog::Error("error finishing an interrupted station key change: " + error.Text());
  }
  auto version = loadStationKey(clientDirectory, *this, arvoStore_, encrypter_, versionProvider_);
  if (!version.ok()) {
    failStartup("error loading station key while initializing registration service", version.error());
  } else if (!version->empty() && arvoStore_.FileExists(kStationKeyPath)) {
    std::string dataKey;
    if (arvoStore_.FileExists(model::DataKeyPath())) {
      auto read = getDataKey(arvoStore_);
      if (read.ok()) {
        dataKey = *read;
      } else {
        failStartup("stationkey and datakey available, error reading data key while initializing "
                    "registration service",
                    read.error());
      }
    } else {
      auto created = createDataKey(arvoStore_, *version);
      if (created.ok()) {
        dataKey = *created;
      } else {
        failStartup("stationkey available, error creating data key while initializing registration "
                    "service",
                    created.error());
      }
    }
    encrypter_.SetDataKey(dataKey);
  }
  storelog::Info("successfully initialized registration service");
}

}  // namespace updagent::arvoservice
