// RqF templates written as readable text, one field per line, LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rqf {

// The text of a gallery template of `length` bytes; false when its minutia
// and neighbour records, by its count and extra offset, do not fit in them.
bool GalleryTemplateLog(const std::uint8_t* gallery, std::size_t length, std::string& text);
// The text of a probe of `length` bytes (flavour 13: the flavour its first
// sample records); false when the flavour is 8, above 13 or negative, the
// recorded one is no flavour, a logged sample does not lie whole in the
// buffer, or a sample's records do not fit in its stride.
bool ProbeTemplateLog(const std::uint8_t* probe, std::size_t length, int flavor, std::string& text);

// The forms without a length read the bytes the template's header declares
// (a probe's samples are still checked against each other).
// REQUIRES: the buffer holds them.
std::string GalleryTemplateLog(const std::uint8_t* gallery);
bool ProbeTemplateLog(const std::uint8_t* probe, int flavor, std::string& text);

// Each writes the text to `path` (created or truncated) and returns 0, also
// when the file cannot be opened; -1 and no file when the log above refuses
// the template.
int LogGalleryTemplateToFile(const char* path, const std::uint8_t* gallery);
int LogGalleryTemplateToFile(const char* path, const std::uint8_t* gallery, std::size_t length);
int LogProbeTemplateToFile(const char* path, const std::uint8_t* probe, int flavor);
int LogProbeTemplateToFile(const char* path, const std::uint8_t* probe, int flavor, std::size_t length);

}  // namespace rqf
