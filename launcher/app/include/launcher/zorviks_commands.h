// The biometric service's sub-commands: install, remove, run as the service
// `zorviks`, run the Java service in the foreground, or print the usage text.
// Runs on the calling thread.
#pragma once

#include <string_view>

#include "launcher/status.h"

namespace launcher {

// On failure the status text is the service error in its debug form, for example
// Winapi(Os { code: 1073, message: "The specified service already exists." }).
Status zorviks(std::string_view command);

}  // namespace launcher
