/*
 * Turns the exception in flight into one kqxcp::Exception whose text tells its kind. Both
 * functions throw it again in a try block of their own, let the handlers sort it by type and build
 * the text, and throw the new one after the handlers have ended.
 */
#include "FrameworkError.h"

#include <exception>

namespace {

std::string exceptionTextOf(const kqxcp::Exception& exceptionA) {
  // A std::string must not be built from a null pointer, so a missing message becomes empty text.
  return exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "";
}

}  // namespace

namespace wtidy::detail {

void rethrowCaught(const char* revisionA, const kqxcp::ErrorOrigin& originA, std::source_location whereA) {
  std::string message;
  try {
    // A bare throw with no exception being handled ends the program through std::terminate.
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
  kqxcp::throwError(message, revisionA, originA, whereA);
}

void rethrowCaughtWithLineBreak(const char* revisionA, const std::string& contextA, unsigned otherCodeA,
                                const kqxcp::ErrorOrigin& originA, std::source_location whereA) {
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
  kqxcp::throwCodedError(message, revisionA, code, originA, whereA);
}

}  // namespace wtidy::detail
