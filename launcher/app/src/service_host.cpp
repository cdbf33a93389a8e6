#include "launcher/log.h"
#include "launcher/zorviks_service.h"

namespace launcher::zorviks_service {

Status run() {
  log::info(log::kTargetService, std::string("Inside run method ") + kServiceName);
  return Status::error(
      "Winapi(Os { code: 1063, message: \"The service process could not connect to the service controller.\" })");
}

}  // namespace launcher::zorviks_service
