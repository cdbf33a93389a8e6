// Runs when the face module is loaded: processor faults are reported with
// the fault text naming this module, and the imaging primitives are
// initialised (their status line goes to standard error when
// WTRN_CORVANA_DEBUG_LEVEL is set). Thread stacks for the fault handler are
// given by the core's thread attach.
#include "core/Exception.h"
#include "core/LibraryAttach.h"
#include "core/Notification.h"

namespace {

__attribute__((constructor)) void attachCvaFace() {
  try {
    kqxcp::attachProcess("(CvaFace)");
    kqxcp::initialisePrimitives();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "Corvana Dll main wtrn::Exception caught : " << (e.getMessage() ? e.getMessage() : "")
                 << kqntc::notify;
  } catch (...) {
    kqntc::error << "Corvana Dll main unknown exception caught." << kqntc::notify;
  }
}

}  // namespace
