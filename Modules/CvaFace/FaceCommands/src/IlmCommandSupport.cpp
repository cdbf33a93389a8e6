#include "IlmCommandSupport.h"

#include "Command/CommandError.h"

#include "core/Exception.h"

#include <exception>

namespace kqcmd::detail {

void rethrowIlmFailure(const std::string& headA, const char* revisionA, const ErrorOrigin& originA,
                       const IlmTails& tailsA, std::source_location whereA) {
  std::string text = headA;
  try {
    throw;
  } catch (const kqxcp::Exception& e) {
    text += "\n\nkqxcp::Exception caught!\n\n" + fullText(e);
  } catch (const std::exception& e) {
    text += tailsA.standard + std::string(e.what());
  } catch (int code) {
    text += "\n\ninteger exception caught!\n\n" + std::to_string(code);
  } catch (...) {
    text += tailsA.unknown;
  }
  throwError(text, revisionA, originA, whereA);
}

}  // namespace kqcmd::detail
