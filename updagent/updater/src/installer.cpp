#include "updagent/updater/installer.h"

#include <filesystem>

#include "updagent/applogger/applogger.h"
#include "updagent/deployer/os_folder.h"
#include "updagent/deployer/paths.h"
#include "updagent/deployer/zip_manifest.h"
#include "updagent/format/sprintf.h"
#include "updagent/updater/file_ops.h"
#include "updagent/updater/release_metadata.h"
#include "updagent/utils/utils.h"

namespace fs = std::filesystem;

namespace updagent::updater {

namespace {

constexpr const char* kInstallerStationKeyPath = "station/key.json";
const std::vector<std::string> kSkippedFolders = {"data", "jre",  "ext",  "logs",         "svc-logs",
                                                  "temp", "patch", "seed", "zorvik/rp/cache", "zorvik/rp/logs"};
const std::vector<std::string> kLocalSettings = {"conf/saved.dat", "conf/proxy.properties", "conf/connect.type"};
constexpr const char* kUpdateServiceExe = "bin/updagent";
constexpr const char* kUpdatedServiceExe = "bin/updagent-updated";
constexpr const char* kLibraryFolder = "pxmlib";

std::string Join(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

}  // namespace

bool isPathInFolders(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (deployer::IsUnder(path, folder)) return true;
  }
  return false;
}

bool skipFolderFunc(const std::string& path, bool inRelease) {
  if (isPathInFolders(path, kSkippedFolders)) {
    applogger::Debug(format::Sprintf("Skipping path - skipped folder %s\n", path));
    return true;
  }
  if (path == "conf" && !inRelease) {
    applogger::Debug(format::Sprintf("Skipping path - conf directory %s\n", path));
    return true;
  }
  if (isPathInFolders(path, kLocalSettings)) {
    applogger::Debug(format::Sprintf("Skipping path saved.dat or proxy.proprties %s\n", path));
    return true;
  }
  if (path == kUpdateServiceExe) {
    applogger::Debug(format::Sprintf("Skipping path updagent %s\n", path));
    return true;
  }
  if (path.find('/') == std::string::npos && !inRelease) {
    applogger::Debug(format::Sprintf("Skipping path in root %s\n", path));
    return true;
  }
  return false;
}

Installer::Installer(InstallerOptions options) : options_(std::move(options)) {
  if (!options_.makeFolder) {
    options_.makeFolder = [](const std::string& root) { return std::make_shared<deployer::OSFolder>(root); };
  }
  if (!options_.exitProcess) {
    options_.exitProcess = [](int code) {
      applogger::Sync();
      std::_Exit(code);
    };
  }
}

void Installer::reach(const std::string& step) const {
  if (options_.checkpoint) options_.checkpoint(step);
}

void Installer::ResumeInstallIfInProgress(const std::string& clientDir) {
  std::string marker = Join(clientDir, kReadyMarkerFile);
  std::error_code ec;
  if (!fs::exists(marker, ec)) return;
  Result<std::string> archive = readFile(marker);
  if (!archive.ok()) {
    applogger::Error("Error while Reading file" + archive.error().Text());
    return;
  }
  if (archive->empty()) return;
  applogger::Info("In Patch Installation or Resuming Installation of update..");
  if (Error error = Install(*archive, clientDir)) {
    applogger::Error(format::Sprintf("ResumeInstall Error %s\n", error));
    removeFile(marker);
  }
}

Result<Installer::Prepared> Installer::prepare(const std::string& archivePath, const std::string& clientDir) {
  Prepared prepared;
  prepared.updater = std::make_unique<deployer::Updater>(std::make_shared<deployer::ZipManifest>(archivePath),
                                                         options_.makeFolder(clientDir));
  // A change list from a failed comparison is incomplete: applying it could
  // leave the release half installed and recorded as done.
  if (Error error = prepared.updater->PrepareFilesToUpdate(skipFolderFunc)) {
    return format::Wrapf(error, "preparing installation of %s", archivePath);
  }
  prepared.updater->WalkChangedPaths([&](const std::string& path, bool isDelete) {
    if (deployer::IsUnder(path, kLibraryFolder)) prepared.config.pxmrestart = true;
    // Deleting the new executable delivers none: no swap for it.
    if (path == kUpdatedServiceExe && !isDelete) prepared.config.updagentrestart = true;
  });
  return prepared;
}

Error Installer::Install(const std::string& archivePath, const std::string& clientDir) {
  Result<Prepared> prepared = prepare(archivePath, clientDir);
  if (!prepared.ok()) return prepared.error();
  reach("prepared");
  if (Error error = writeFile(Join(clientDir, kReadyMarkerFile), archivePath)) {
    applogger::Error(format::Sprintf("Install writeFile ota.ready Error %s", error));
    return error;
  }
  if (Error error = deployer::SyncFolder(clientDir)) {
    applogger::Error(format::Sprintf("Install writeFile ota.ready Error %s", error));
    return error;
  }
  reach("marker-written");
  Error error = filelock::DoWithLock(
      Join(clientDir, kLockFile), options_.lockTries,
      [&] { return lockedStep(archivePath, clientDir, *prepared); }, options_.lockTiming);
  if (error) return error;
  if (prepared->config.updagentrestart) {
    applogger::Info("Renaming updagent.exe");
    deployer::Folder& folder = prepared->updater->GetFolder();
    if (Error swap = utils::RenameExecutable(folder, "updagent-old", "updagent-updated", "updagent")) return swap;
    reach("service-swapped");
    applogger::Info("Exiting updagent.exe for service restart");
    options_.exitProcess(1);
  }
  return {};
}

Error Installer::lockedStep(const std::string& archivePath, const std::string& clientDir, Prepared& prepared) {
  reach("locked");
  if (Error error = shutdownServices(prepared.config)) return error;
  reach("services-stopped");
  if (Error error = checkUpdatedStationKey(archivePath)) return error;
  reach("key-checked");
  struct RestartOnExit {
    Installer& installer;
    const InstallConfig& config;
    ~RestartOnExit() { installer.restartServices(config); }
  } restart{*this, prepared.config};

  if (Error error = prepared.updater->Update()) return error;
  reach("updated");
  deployer::Folder& folder = prepared.updater->GetFolder();
  applogger::Info("Copying launcher-updated.exe to launcher.exe");
  if (Error error = utils::RenameExecutable(folder, "launcher-old", "launcher-updated", "launcher")) {
    applogger::Error("Copying of launcher-updated.exe to launcher.exe failed");
    return error;
  }
  reach("launcher-copied");
  applogger::Info("Copying launcher-updated.exe to zorviks.exe");
  if (Error error = utils::RenameExecutable(folder, "zorviks-old", "launcher-updated", "zorviks")) {
    applogger::Error("Copying of launcher-updated.exe to zorviks.exe failed");
    return error;
  }
  reach("zorviks-copied");
  deleteExistingSeedFiles(clientDir);
  reach("seed-removed");
  // Every copied file and its folder were flushed as they were written; the
  // marker moves only now, and its move is flushed too.
  std::error_code ignored;
  fs::rename(Join(clientDir, kReadyMarkerFile), Join(clientDir, kSeedPointerFile), ignored);
  if (Error error = deployer::SyncFolder(clientDir)) {
    applogger::Error(format::Sprintf("Install marker move not flushed %s", error));
    return error;
  }
  reach("marker-renamed");
  return {};
}

Error Installer::shutdownServices(const InstallConfig& config) {
  IServiceControl& services = *options_.services;
  if (config.pxmrestart) {
    if (Error error = services.Stop(kLibraryService)) {
      applogger::Error(format::Sprintf("Could not shutdown tovra service - Error %s", error));
    }
  }
  Result<bool> stopped = services.IsStopped(kBioService);
  if (!stopped.ok()) {
    applogger::Error(format::Sprintf("Could not query zorviks service status - Error %s", stopped.error()));
    return stopped.error();
  }
  if (!*stopped) {
    if (Error error = services.Stop(kBioService)) {
      applogger::Error(format::Sprintf("Could not shutdown zorviks service - Error %s", error));
      return error;
    }
  }
  return {};
}

void Installer::restartServices(const InstallConfig& config) {
  IServiceControl& services = *options_.services;
  if (config.pxmrestart) {
    if (Error error = services.Start(kLibraryService)) {
      applogger::Error(format::Sprintf("error restarting tovra service: %s", error));
    }
  }
  applogger::Debug("Starting zorvik service.....");
  if (Error error = services.Start(kBioService)) {
    applogger::Error(format::Sprintf("error restarting zorvik service: %s", error));
  }
}

Error Installer::checkUpdatedStationKey(const std::string& archivePath) {
  Result<std::shared_ptr<const model::StationKey>> key = options_.registration->GetActiveStationKey();
  if (!key.ok()) {
    return format::Errorf("error reading current station key %s for verification during install process: %s",
                          kInstallerStationKeyPath, key.error());
  }
  Result<std::string> versionToBe = getArvoFullVersionFromFileName(fs::path(archivePath).filename().string());
  if (!versionToBe.ok()) {
    return format::Errorf("error reading version to be from %s for verification during install process: %s",
                          archivePath, versionToBe.error());
  }
  // A station without a key has nothing re-sealed to check.
  if (!*key) return {};
  Result<bool> exists =
      options_.registration->IsUpdatedStationKeyExists(*versionToBe, (*key)->KeyVersion, (*key)->PreviousKeyVersion);
  if (!exists.ok()) {
    return format::Errorf("error verifying updated station key during install process: %s", exists.error());
  }
  return {};
}

void Installer::deleteExistingSeedFiles(const std::string& clientDir) {
  std::string pointer = Join(clientDir, kSeedPointerFile);
  Result<std::string> archive = readFile(pointer);
  if (!archive.ok()) {
    applogger::Error(format::Sprintf("deleteExistingSeedFiles Error, probably in patch installation %s\n",
                                     archive.error()));
    return;
  }
  removeFile(pointer);
  if (archive->empty()) return;
  removeFile(*archive);
  removeFile(*archive + kIndexEnding);
}

}  // namespace updagent::updater
