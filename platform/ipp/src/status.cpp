#include "platform/ipp/types.h"

namespace platform::ipp {

const char* StatusText(IppStatus status) {
  switch (status) {
    case kOk: return "no error";
    case kErrNullPointer: return "null pointer";
    case kErrSize: return "invalid size";
    case kErrStep: return "row step smaller than a row or not a multiple of the element size";
    case kErrRegion: return "region not inside the image";
    case kErrSizeMismatch: return "operand sizes differ";
    case kErrDivByZeroConst: return "division by a constant 0";
    case kErrBadArgument: return "argument out of range";
    case kErrNotFinite: return "input not finite";
    case kErrNoMemory: return "not enough memory";
    case kWarnDivByZero: return "warning: division by 0";
    case kWarnSqrtNegative: return "warning: square root of a negative value";
    case kWarnLnNonPositive: return "warning: logarithm of a value <= 0";
    case kWarnNoConvergence: return "warning: iteration limit reached";
    case kWarnNanPosition: return "warning: NaN coordinates left pixels unchanged";
  }
  return "unknown status";
}

const char* VersionText() { return "platform_ipp 1.0 (FFTW 3, Eigen 3)"; }

LibraryVersion Version(Domain domain) {
  switch (domain) {
    case Domain::kImage: return {"platform_ipp_image", "1.0", __DATE__};
    case Domain::kMatrix: return {"platform_ipp_matrix", "1.0 (Eigen 3)", __DATE__};
    case Domain::kSignal: return {"platform_ipp_signal", "1.0 (FFTW 3)", __DATE__};
  }
  return {"platform_ipp", "1.0", __DATE__};
}

IppStatus Init() { return kOk; }

}  // namespace platform::ipp
