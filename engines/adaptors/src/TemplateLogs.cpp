/*
 * Turns stored templates into readable text and, on request, writes that text to a file. The
 * functions that take a length check that header and records lie inside it before reading them;
 * those without one work the size out from the template's own count and extra offset, so the
 * caller must supply a complete template. Text is gathered in a local string and handed over on
 * success, so a rejected template changes neither the caller's string nor the file.
 */
#include "rqf/TemplateLogs.h"

#include <cstdarg>
#include <cstdio>
#include <tuple>

#include "rqf/RqFFormat.h"

namespace rqf {

namespace {

// This flavor stores all rotated samples, but the log shows just the unrotated one.
constexpr int kLoggedOnlyUnrotated = 5;

// The attribute lets the compiler check the arguments, from the third on, against the format.
void Line(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& text, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full line would have had, so a line over 511 characters is
  // appended cut, without its newline. A negative result appends nothing.
  if (length > 0) text.append(line, std::size_t(length) < sizeof line ? std::size_t(length) : sizeof line - 1);
}

// Prints the three packed bytes and the quarter-resolution pair they hold. Bytes 10, 20, 0xC4 give
// x = 40 | 1 = 41 and y = 80 | 3 = 83; the low two bits of each nibble are dropped.
void PairLine(std::string& text, const char* name, const std::uint8_t* p) {
  Line(text, "%s\t %3d,%3d,%3d \t=>\t (%d, %d)\n", name, p[0], p[1], p[2], p[0] << 2 | (p[2] >> 2 & 3),
       p[1] << 2 | p[2] >> 6);
}

void AngleLines(std::string& text, const std::uint8_t* h) {
  Line(text, "ucAngleTolAndOfstConf\t 0x%02x\n", h[kAngleTolAt]);
  Line(text, "ucAngleOffset\t %d\n", h[kAngleOffsetAt]);
}

void PairLines(std::string& text, const std::uint8_t* h) {
  PairLine(text, "xyImageWidthHeight", h + kImageSizeAt);
  PairLine(text, "xyCorePosition", h + kCorePositionAt);
  PairLine(text, "xyMinutiaeExtents", h + kExtentsAt);
  Line(text, "ucExtraOffsetToNeighbors\t %d\n", h[kExtraOffsetAt]);
}

// Minutia lines; positions truncated to quarter pixels, or rounded.
void MinutiaLines(std::string& text, const std::uint8_t* h, int base, bool rounded) {
  const int n = ReadU16(h + kMntCountAt);
  const std::uint8_t* neighbours = h + base + 4 * n + h[kExtraOffsetAt];
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* m = h + base + 4 * i;
    const std::uint8_t* b = neighbours + 8 * i;
    int a = m[0] << 2 | (m[2] >> 2 & 3), c = m[1] << 2 | m[2] >> 6;
    // Rebuilds the full 12-bit values before rounding. With m[0] = 10 and a low nibble of 6, x is
    // 166: truncated it prints as 41, rounded as (166 + 2) / 4 = 42.
    if (rounded) a = ((m[0] << 4 | (m[2] & 15)) + 2) / 4, c = ((m[1] << 4 | m[2] >> 4) + 2) / 4;
    Line(text,
         "Minutia %3d : (%3d,%3d)@%3d [0x%02x][0x%02x][0x%02x][0x%02x][0x%02x][0x%02x][0x%02x][0x%02x] \t "
         "(%3d,%3d,%3d)\n",
         i, a, c, m[3] & 127, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], m[0], m[1], m[2]);
  }
}

// 13 is not a flavor here: ProbeTemplateLog replaces it by the one in the version byte before
// asking.
bool IsFlavor(int f) { return f >= 0 && f <= 12 && f != 8; }

int WriteFile(const char* path, const std::string& text) {
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return 0;
}

// Bytes from a template's start through its last neighbour record, by its
// count and extra offset.
std::size_t RecordsExtent(const std::uint8_t* h, int base) {
  // Each minutia takes 4 bytes plus an 8-byte record. The closing record n is left out, as the log
  // does not print it.
  return std::size_t(base) + 12 * std::size_t(ReadU16(h + kMntCountAt)) + h[kExtraOffsetAt];
}

}  // namespace

bool GalleryTemplateLog(const std::uint8_t* g, std::size_t length, std::string& out) {
  // The header test must come first, because RecordsExtent reads the count and offset from the
  // header.
  if (length < std::size_t(kGalleryHeaderSize) || RecordsExtent(g, kGalleryHeaderSize) > length) return false;
  std::string text;
  Line(text, "------Gallery Template ---------\n");
  Line(text, "ucVersion \t %d\n", g[kVersionAt]);
  // The flags print as their bit values, not as 0 or 1: version byte 0x5A gives Ver 5, Prb 8, Cmp
  // 0, Plm 2.
  Line(text, "\tVer \t %d\n", g[kVersionAt] >> 4);
  Line(text, "\tPrb \t %d\n", g[kVersionAt] & 8);
  Line(text, "\tCmp \t %d\n", g[kVersionAt] & 4);
  Line(text, "\tPlm \t %d\n", g[kVersionAt] & 2);
  Line(text, "ucCheckSum\t 0x%01x\n", g[kCheckSumAt]);
  Line(text, "usMntCount\t %d\n", ReadU16(g + kMntCountAt));
  AngleLines(text, g);
  PairLines(text, g);
  MinutiaLines(text, g, kGalleryHeaderSize, false);
  out = std::move(text);
  return true;
}

std::string GalleryTemplateLog(const std::uint8_t* g) {
  std::string text;
  std::ignore = GalleryTemplateLog(g, RecordsExtent(g, kGalleryHeaderSize), text);  // fits its own extent
  return text;
}

bool ProbeTemplateLog(const std::uint8_t* probe, std::size_t length, int flavor, std::string& out) {
  if (flavor == 13) {
    if (length < 1) return false;
    flavor = probe[kVersionAt] >> 4;
  }
  if (!IsFlavor(flavor)) return false;
  if (length < std::size_t(kProbeHeaderSize)) return false;
  // The first sample's count sets the spacing for all of them: 50 minutiae give 1396 bytes.
  const std::size_t stride = 12 * std::size_t(ReadU16(probe + kMntCountAt)) + 796;
  const int samples = flavor == 0 || flavor == 1 || flavor == 9 ? 1 : kPreRotatedSamples;
  std::string text;
  Line(text, "------Probe Template With Sample Size : %zu and %d subsamples---------\n", stride, samples);
  for (int k = 0; k < samples; ++k) {
    if (flavor == kLoggedOnlyUnrotated && k != kUnrotatedSample) continue;
    // Each sample's header and records lie inside its stride and the buffer.
    const std::size_t at = std::size_t(k) * stride;
    if (at + std::size_t(kProbeHeaderSize) > length) return false;
    const std::uint8_t* s = probe + at;
    const std::size_t extent = RecordsExtent(s, kProbeHeaderSize);
    // Each sample carries its own count, so one larger than the first sample's could run into the
    // next sample even inside the buffer.
    if (extent > stride || at + extent > length) return false;
    // The cast restores the sign: a stored 0xFFF8 prints as -8.
    Line(text, "------Probe Subsample %d      [PreRotDegs = %d] ---------\n", k, std::int16_t(ReadU16(s + kPreRotDegsAt)));
    Line(text, "ucVersion \t %d\n", s[kVersionAt]);
    Line(text, "ucCheckSum\t 0x%01x\n", s[kCheckSumAt]);
    Line(text, "usMntCount\t %d\n", ReadU16(s + kMntCountAt));
    AngleLines(text, s);
    // A direction without candidates shows as 65535, the 0xFFFF mark that the matcher skips.
    for (int b = 0; b < 90; ++b)
      Line(text, "Index [%3d] : %3d \t %3d \t %3d \t %3d\n", b, ReadU16(s + kNarrowFirstAt + 2 * b),
           ReadU16(s + kNarrowLastAt + 2 * b), ReadU16(s + kWideFirstAt + 2 * b), ReadU16(s + kWideLastAt + 2 * b));
    PairLines(text, s);
    MinutiaLines(text, s, kProbeHeaderSize, true);
  }
  out = std::move(text);
  return true;
}

bool ProbeTemplateLog(const std::uint8_t* probe, int flavor, std::string& text) {
  const int own = flavor == 13 ? probe[kVersionAt] >> 4 : flavor;
  // Settles the flavor first, since the number of samples, and so the assumed length, depends on
  // it.
  if (!IsFlavor(own)) return false;
  const int samples = own == 0 || own == 1 || own == 9 ? 1 : kPreRotatedSamples;
  return ProbeTemplateLog(probe, std::size_t(samples) * (12 * std::size_t(ReadU16(probe + kMntCountAt)) + 796), flavor,
                          text);
}

int LogGalleryTemplateToFile(const char* path, const std::uint8_t* gallery) {
  return WriteFile(path, GalleryTemplateLog(gallery));
}

int LogGalleryTemplateToFile(const char* path, const std::uint8_t* gallery, std::size_t length) {
  std::string text;
  // Returns before the file is opened, so an existing log survives a rejected template.
  if (!GalleryTemplateLog(gallery, length, text)) return -1;
  return WriteFile(path, text);
}

int LogProbeTemplateToFile(const char* path, const std::uint8_t* probe, int flavor) {
  std::string text;
  if (!ProbeTemplateLog(probe, flavor, text)) return -1;
  return WriteFile(path, text);
}

int LogProbeTemplateToFile(const char* path, const std::uint8_t* probe, int flavor, std::size_t length) {
  std::string text;
  if (!ProbeTemplateLog(probe, length, flavor, text)) return -1;
  return WriteFile(path, text);
}

}  // namespace rqf
