#include "platform/syserr.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string_view WinErrorText(std::uint32_t code) {
  switch (code) {
    case kErrorFileNotFound: return "The system cannot find the file specified.";
    case kErrorPathNotFound: return "The system cannot find the path specified.";
    case kErrorAccessDenied: return "Access is denied.";
    case kErrorNotEnoughMemory: return "Not enough memory resources are available to process this command.";
    case kErrorDiskFull: return "There is not enough space on the disk.";
    case kErrorInvalidName: return "The filename, directory name, or volume label syntax is incorrect.";
    case kErrorModNotFound: return "The specified module could not be found.";
    case kErrorProcNotFound: return "The specified procedure could not be found.";
    case kErrorAlreadyExists: return "Cannot create a file when that file already exists.";
    case kErrorInvalidServiceControl: return "The requested control is not valid for this service.";
    case kErrorServiceRequestTimeout:
      return "The service did not respond to the start or control request in a timely fashion.";
    case kErrorServiceAlreadyRunning: return "An instance of the service is already running.";
    case kErrorServiceDoesNotExist: return "The specified service does not exist as an installed service.";
    case kErrorServiceCannotAcceptCtrl: return "The service cannot accept control messages at this time.";
    case kErrorServiceNotActive: return "The service has not been started.";
    case kErrorFailedServiceControllerConnect:
      return "The service process could not connect to the service controller.";
    case kErrorServiceSpecificError: return "The service has returned a service-specific error code.";
    case kErrorProcessAborted: return "The process terminated unexpectedly.";
    case kErrorServiceMarkedForDelete: return "The specified service has been marked for deletion.";
    case kErrorServiceExists: return "The specified service already exists.";
    case kErrorInternalError: return "An internal error occurred.";
    default: return "";
  }
}

SysError SysError::Win(std::uint32_t code) { return SysError(code, std::string(WinErrorText(code))); }

SysError SysError::FromErrno(int err, std::string_view what) {
  std::uint32_t code = kErrorInternalError;
  switch (err) {
    case ENOENT: code = kErrorFileNotFound; break;
    case ENOTDIR: code = kErrorPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS: code = kErrorAccessDenied; break;
    case ENOMEM: code = kErrorNotEnoughMemory; break;
    case ENOSPC:
    case EDQUOT: code = kErrorDiskFull; break;
    case EEXIST: code = kErrorAlreadyExists; break;
    case ENAMETOOLONG: code = kErrorInvalidName; break;
    default: break;
  }
  return SysError(code, std::string(what) + ": " + std::strerror(err));
}

}  // namespace platform
