// Opening the version-6 envelope in front of format-0 templates, with the
// checksum table shared with engine 7. Readers never look past the span.
// Stateless; safe to call from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace finger6 {

// The payload when magic, version 6, a sub-version of at most 3 and the
// checksum hold; else null.
const std::uint8_t* OpenEnvelope6(std::span<const std::uint8_t> envelope);

// As OpenEnvelope6 for any sub-version; reports version and sub-version.
const std::uint8_t* OpenEnvelope6Any(std::span<const std::uint8_t> envelope, int* version, int* subVersion);

}  // namespace finger6
