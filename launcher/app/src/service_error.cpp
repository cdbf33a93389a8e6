#include "service_error.h"

#include "launcher/text.h"

namespace launcher {

std::string serviceErrorDebug(const platform::SysError& error) {
  return "Winapi(Os { code: " + std::to_string(error.Code()) + ", message: " + debugForm(error.Text()) + " })";
}

}  // namespace launcher
