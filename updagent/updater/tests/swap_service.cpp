// A service for the self-update restart test, built twice with a different
// SWAP_SERVICE_VERSION. Installed as <client>/bin/updagent, it watches for
// bin/updagent-updated; once that file appears and differs from the running
// program, it swaps the executables as the installer does and ends with
// code 1, leaving the restart to the service manager.
// Settings: SWAP_SERVICE_LOG, a file that gets one line per event.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/svc/dispatcher.h"
#include "updagent/deployer/os_folder.h"
#include "updagent/utils/utils.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::svc;

void Log(const std::string& line) {
  if (const char* path = std::getenv("SWAP_SERVICE_LOG")) std::ofstream(path, std::ios::app) << line << '\n';
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ServiceStatus InState(std::uint32_t state, std::uint32_t accepts = 0) {
  ServiceStatus status;
  status.state = state;
  status.accepts = accepts;
  return status;
}

// Swaps in bin/updagent-updated when it is not this program, then exits with 1.
void WatchForReplacement(const fs::path& clientDir, std::string self) {
  std::thread([clientDir, self = std::move(self)] {
    const fs::path updated = clientDir / "bin" / "updagent-updated";
    for (;;) {
      std::error_code ec;
      if (fs::exists(updated, ec) && Contents(updated) != self) {
        updagent::deployer::OSFolder folder(clientDir.string());
        if (updagent::Error error =
                updagent::utils::RenameExecutable(folder, "updagent-old", "updagent-updated", "updagent")) {
          Log("swap failed: " + error.Text());
          return;
        }
        Log("swapped");
        std::_Exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
}

class SwapHandler : public Handler {
 public:
  ExecuteResult Execute(const std::vector<std::string>& args, RequestQueue& requests,
                        StatusReporter& changes) override {
    changes.Report(InState(kStartPending));
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::ostringstream line;
    line << "start version=" << SWAP_SERVICE_VERSION << " pid=" << ::getpid() << " exe=" << exe.string() << " args=";
    for (const std::string& arg : args) line << '[' << arg << ']';
    Log(line.str());
    WatchForReplacement(exe.parent_path().parent_path(), Contents("/proc/self/exe"));
    changes.Report(InState(kRunning, kAcceptStop));
    while (std::optional<ChangeRequest> request = requests.Pop()) {
      if (request->cmd == kControlStop) {
        Log("stop version=" + std::to_string(SWAP_SERVICE_VERSION));
        changes.Report(InState(kStopPending));
        return {};
      }
    }
    return {true, 42};
  }
};

}  // namespace

int main() {
  SwapHandler handler;
  return RunDispatcher("swapsvc", handler) ? 2 : 0;
}
