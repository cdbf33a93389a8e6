// Installs an assembled release archive over the client folder: the changes
// worked out by the folder deployer, applied under the client's lock file with
// the station's services stopped, recorded by the "ota.ready" marker so that an
// interrupted installation is finished by the next cycle. Not safe for
// concurrent use; the poll loop's task is its only user.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "updagent/deployer/manifest.h"
#include "updagent/deployer/updater.h"
#include "updagent/error.h"
#include "updagent/filelock/filelock.h"
#include "updagent/updater/services.h"

namespace updagent::updater {

inline constexpr const char* kReadyMarkerFile = "ota.ready";
inline constexpr const char* kLockFile = "tq.lock";
inline constexpr const char* kBioService = "zorviks";
inline constexpr const char* kLibraryService = "tovra";

// The station's services as the installer controls them.
class IServiceControl {
 public:
  virtual ~IServiceControl() = default;
  virtual Result<bool> IsStopped(const std::string& name) = 0;
  // Stops the service and waits until it has stopped.
  virtual Error Stop(const std::string& name) = 0;
  // Starts the service without waiting for it to run.
  virtual Error Start(const std::string& name) = 0;
};

// Over the station's service manager.
std::shared_ptr<IServiceControl> NewManagerServiceControl();

struct InstallConfig {
  bool pxmrestart = false;
  bool updagentrestart = false;
};

struct InstallerOptions {
  std::shared_ptr<IServiceControl> services;
  IRegistrationService* registration = nullptr;
  // The client folder as the deployer writes it (default: an OSFolder).
  std::function<std::shared_ptr<deployer::Folder>(const std::string& root)> makeFolder;
  // Ends the process after the update service's own swap (default: flush the log, exit).
  std::function<void(int code)> exitProcess;
  // Called with the name of each step reached, for tests that end the process there.
  std::function<void(const std::string& step)> checkpoint;
  int lockTries = 2000;
  filelock::LockTiming lockTiming;
};

class Installer {
 public:
  explicit Installer(InstallerOptions options);

  // Finishes the installation that "ota.ready" names, once; failures are logged.
  void ResumeInstallIfInProgress(const std::string& clientDir);
  // Does not return when the release replaces the update service.
  Error Install(const std::string& archivePath, const std::string& clientDir);
  IRegistrationService* Registration() const { return options_.registration; }

 private:
  struct Prepared {
    std::unique_ptr<deployer::Updater> updater;
    InstallConfig config;
  };
  Result<Prepared> prepare(const std::string& archivePath, const std::string& clientDir);
  Error lockedStep(const std::string& archivePath, const std::string& clientDir, Prepared& prepared);
  Error shutdownServices(const InstallConfig& config);
  void restartServices(const InstallConfig& config);
  Error checkUpdatedStationKey(const std::string& archivePath);
  void deleteExistingSeedFiles(const std::string& clientDir);
  void reach(const std::string& step) const;

  InstallerOptions options_;
};

// The paths an installation never changes.
bool skipFolderFunc(const std::string& path, bool inRelease);
bool isPathInFolders(const std::string& path, const std::vector<std::string>& folders);

}  // namespace updagent::updater
