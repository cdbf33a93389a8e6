// What the model-fitting commands share: the wrapping of any failure into a
// framework exception that names the command's values and the kind caught.
#pragma once

#include "core/Throw.h"

#include <source_location>
#include <string>

namespace kqcmd::detail {

struct IlmTails {
  const char* standard = "\n\nstd::Exception caught!\n\n";
  const char* unknown = "\n\nunknown exception caught!\n\n";
};

// Rethrows the exception being handled as a kqxcp::Exception with the text
// headA + a tail naming its kind and message, from the calling function, its
// source and the line of the call unless originA names others. Call only
// inside a catch block.
[[noreturn]] void rethrowIlmFailure(const std::string& headA, const char* revisionA,
                                    const kqxcp::ErrorOrigin& originA = {}, const IlmTails& tailsA = {},
                                    std::source_location whereA = std::source_location::current());

}  // namespace kqcmd::detail
