// What the framework library does when it is loaded: the core library's
// process attach (fault reports on standard error).
#include "core/Exception.h"
#include "core/LibraryAttach.h"
#include "core/Notification.h"

namespace {

__attribute__((constructor)) void attachCorvana() {
  try {
    kqxcp::attachProcess();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "Corvana Dll main wtrn::Exception caught : " << e.getMessage() << kqntc::notify;
  } catch (...) {
    kqntc::error << "Corvana Dll main unknown exception caught." << kqntc::notify;
  }
}

}  // namespace
