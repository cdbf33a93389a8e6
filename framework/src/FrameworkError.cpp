#include "FrameworkError.h"

#include <exception>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::string exceptionTextOf(const kqxcp::Exception& exceptionA) {
  return exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
}
}  // namespace

namespace wtidy::detail {

void throwError(const std::string& messageA, const char* fileA, unsigned lineA, const char* functionA,
                const char* revisionA, unsigned codeA) {
  throw kqxcp::Exception(messageA.c_str(), fileA, lineA, functionA, revisionA, codeA);
}

void rethrowCaught(const char* fileA, unsigned lineA, const char* functionA, const char* revisionA) {
  std::string message;
  try {
    throw;
  } catch (const kqxcp::Exception& caught) {
    message = "kqxcp caught: " + exceptionTextOf(caught);
  } catch (const std::exception& caught) {
    message = std::string("std exc caught: ") + caught.what();
  } catch (int caught) {
    message = "int exc caught: " + std::to_string(caught);
  } catch (...) {
    message = "unknown exc caught: ";
  }
  throwError(message, fileA, lineA, functionA, revisionA);
}

void rethrowCaughtWithLineBreak(const char* fileA, unsigned lineA, const char* functionA,
                                const char* revisionA, const std::string& contextA, unsigned otherCodeA) {
  std::string message = contextA;
  unsigned code = otherCodeA;
  try {
    throw;
  } catch (const kqxcp::Exception& caught) {
    message += "\nkqxcp caught: " + exceptionTextOf(caught);
    code = caught.errorCode();
  } catch (const std::exception& caught) {
    message += std::string("\nstd::exc caught: ") + caught.what();
  } catch (int caught) {
    message += "\nint exc caught: " + std::to_string(caught);
  } catch (...) {
    message += "\nunknown exc caught.";
  }
  throwError(message, fileA, lineA, functionA, revisionA, code);
}

}  // namespace wtidy::detail
