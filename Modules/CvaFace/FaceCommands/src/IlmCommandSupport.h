// What the model-fitting commands share: the wrapping of any failure into a
// framework exception that names the command's values and the kind caught.
#pragma once

#include <string>

namespace kqcmd::detail {

struct IlmTails {
  const char* standard = "\n\nstd::Exception caught!\n\n";
  const char* unknown = "\n\nunknown exception caught!\n\n";
};

// Rethrows the exception being handled as a kqxcp::Exception with the text
// headA + a tail naming its kind and message. Call only inside a catch block.
[[noreturn]] void rethrowIlmFailure(const std::string& headA, const char* fileA, unsigned lineA, const char* functionA,
                                    const char* revisionA, const IlmTails& tailsA = {});

}  // namespace kqcmd::detail
