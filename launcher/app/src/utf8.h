// UTF-8 validation for texts that come from C strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Nothing when `text` is valid UTF-8; otherwise the decoding error in debug form,
// "Utf8Error { valid_up_to: N, error_len: Some(L) }" (None when the text ends early).
std::optional<std::string> utf8Error(std::string_view text);

}  // namespace launcher
