// Fylgor6_RqF66: engine-7 finger templates (FG envelopes of version 6) as
// raw generation-5 templates in the 8-neighbour form. No state; safe from
// any thread.
#pragma once

#include <cstdint>

extern "C" {

// Converts the envelope at src into dst and sets *outLen = 20 + 60 n.
// Returns 0, -4 for an envelope that is not valid (magic, version 6, CRC),
// -3 when the template cannot be converted; on failure dst and *outLen are
// untouched. src must hold what its headers state (8 + the template length,
// plus 16 bytes per minutia for sub-versions 0 and 1); dst must hold
// RqF66GetMaxFingerFG5RawSize() bytes.
__attribute__((visibility("default"))) int RqF66ConvertFG6ToFG5Raw(const std::uint8_t* src, std::uint8_t* dst,
                                                                    int* outLen);
// 15,328: the largest raw template (255 minutiae) plus 8 spare bytes.
__attribute__((visibility("default"))) int RqF66GetMaxFingerFG5RawSize();
}
