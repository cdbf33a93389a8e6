// RqF templates written as readable text, one field per line, LF line ends.
#pragma once

#include <cstdint>
#include <string>

namespace rqf {

// The text of a gallery template.
std::string GalleryTemplateLog(const std::uint8_t* gallery);
// The text of a probe (flavour 13: the flavour its first sample records);
// false when the flavour is 8, above 13 or negative, or the recorded one is
// no flavour.
bool ProbeTemplateLog(const std::uint8_t* probe, int flavor, std::string& text);

// Both write the text to `path` (created or truncated) and return 0, also
// when the file cannot be opened; the probe log returns -1 and writes no
// file when ProbeTemplateLog refuses the flavour.
int LogGalleryTemplateToFile(const char* path, const std::uint8_t* gallery);
int LogProbeTemplateToFile(const char* path, const std::uint8_t* probe, int flavor);

}  // namespace rqf
