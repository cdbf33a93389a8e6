// Service errors as the launcher logs them.
#pragma once

#include <string>

#include "platform/syserr.h"

namespace launcher {

// Winapi(Os { code: 1073, message: "The specified service already exists." })
std::string serviceErrorDebug(const platform::SysError& error);

}  // namespace launcher
