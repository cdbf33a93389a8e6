/*
 * Holds throwing helpers, an X display probe and a point mean. The raise functions end in
 * kqxcp::throwError and pass on a source location whose default is evaluated at the call, so an
 * error names the calling line rather than the helper.
 */
#include "VtkSupport.h"

#include "core/Throw.h"
#include "core/Notification.h"

#include <vtkPoints.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace kqvut::detail {

void raise(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  kqxcp::throwError(messageA, revisionA, whereA);
}

void raise(const std::string& messageA, const char* revisionA, const char* functionA, std::source_location whereA) {
  kqxcp::throwError(messageA, revisionA, {.function = functionA}, whereA);
}

void raiseLogged(const std::string& messageA, const char* revisionA, std::source_location whereA) {
  // Must precede raise, which does not return.
  kqntc::error << messageA << kqntc::notify;
  raise(messageA, revisionA, whereA);
}

void requireDisplay(std::source_location whereA) {
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  // DISPLAY may be unset, and a null pointer must not be added to a std::string, hence the empty
  // fallback.
  if (display == nullptr)
    raise(std::string("no X display opens (DISPLAY=") + (name ? name : "") + "): off-screen rendering needs one (a station without a screen runs Xvfb -noreset)",
          nullptr, whereA);
  XCloseDisplay(display);
}

void meanOf(vtkPoints* pointsA, double* meanA) {
  meanA[0] = meanA[1] = meanA[2] = 0;
  const vtkIdType count = pointsA ? pointsA->GetNumberOfPoints() : 0;
  // The zeros set above are the answer here, and the division below never sees a zero count.
  if (count == 0) return;
  double p[3];
  for (vtkIdType i = 0; i < count; ++i) {
    pointsA->GetPoint(i, p);
    for (int k = 0; k < 3; ++k) meanA[k] += p[k];
  }
  for (int k = 0; k < 3; ++k) meanA[k] /= double(count);
}

}  // namespace kqvut::detail
