// Runs when the library is loaded: processor faults are reported with the
// fault text naming this library, as the core library does for its own.
#include "core/Exception.h"
#include "core/LibraryAttach.h"
#include "core/Notification.h"

namespace {

__attribute__((constructor)) void attachCorvanaBridge() {
  try {
    kqxcp::attachProcess("(CorvanaBridge)");
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "Corvana Bridge Dll main wtrn::Exception caught : " << e.getMessage() << kqntc::notify;
  } catch (...) {
    kqntc::error << "Corvana Bridge Dll main unknown exception caught." << kqntc::notify;
  }
}

}  // namespace
