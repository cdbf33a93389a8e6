#include <unistd.h>

#include "updagent/main/entrypoint.h"

namespace updagent {

win_svc::ServiceFunction defaultServiceFunction() {
#ifdef UPDAGENT_SERVICE_BODY
  return runService;
#else
  return [](const Bytes&, const std::vector<std::string>&) {
    for (;;) ::pause();
  };
#endif
}

}  // namespace updagent
