#include "updagent/main/entrypoint.h"

namespace updagent {

win_svc::ServiceFunction defaultServiceFunction() {
  return runService;
}

}  // namespace updagent
