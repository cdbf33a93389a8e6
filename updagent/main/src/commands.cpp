#include <cstdio>
#include <cstdlib>

#include "platform/svc/service.h"
#include "updagent/main/entrypoint.h"

namespace updagent {

Error executeCommand(const std::string& serviceCommand, const std::string& svcName,
                     const std::string& svcDisplayName, const Bytes& distributionKey,
                     const win_svc::ServiceFunction& serviceFunction) {
  namespace svc = platform::svc;
  if (serviceCommand == "install") {
    return win_svc::InstallService(svcName, svcDisplayName, "This service manages ARVO OTA updates.");
  }
  if (serviceCommand == "remove") {
    win_svc::ControlService(svcName, svc::kControlStop, svc::kStopped);
    return win_svc::RemoveService(svcName);
  }
  if (serviceCommand == "start") return win_svc::StartService(svcName);
  if (serviceCommand == "stop") return win_svc::ControlService(svcName, svc::kControlStop, svc::kStopped);
  if (serviceCommand == "restart") {
    win_svc::ControlService(svcName, svc::kControlStop, svc::kStopped);
    return win_svc::StartService(svcName);
  }
  if (serviceCommand == "daemon") {
    win_svc::RunService(svcName, false, distributionKey, serviceFunction);
    return {};
  }
  usage("invalid command " + serviceCommand);
}

void usage(const std::string& errmsg) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "%s\n\nusage: %s <command>\n       where <command> is one of\n"
               "       install, remove, start, stop, restart\n",
               errmsg.c_str(), programPath().c_str());
  std::fflush(stderr);
  std::exit(2);
}

}  // namespace updagent
