#include <unistd.h>

#include "updagent/main/entrypoint.h"

namespace updagent {

win_svc::ServiceFunction defaultServiceFunction() {
#ifdef UPDAGENT_SERVICE_BODY
  return runService;
#else
  return [](const Bytes&, const std::vector<std::string>&, std::stop_token stop, const std::function<void()>& ready) {
    ready();
    while (!stop.stop_requested()) ::usleep(10000);
    return Error();
  };
#endif
}

}  // namespace updagent
