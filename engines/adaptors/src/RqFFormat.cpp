/*
 * Holds the template arithmetic the converters share: buffer sizes and limits by flavor, angle
 * tolerances, checksums and the packing of two 12-bit values into three bytes. Both checksum
 * functions read the count and extra offset from the template itself, so those fields must be
 * written first.
 */
#include "rqf/RqFFormat.h"

#include <stdexcept>
#include <string>

namespace rqf {

namespace {

bool OneSample(int f) { return f == 0 || f == 1 || f == 9; }
bool MultiSample(int f) { return (f >= 2 && f <= 7) || (f >= 10 && f <= 12); }
// Rounds 12 * n + 796 up to a multiple of 16: n = 10 needs 916 and gets 928.
int SampleBufferSize(int n) { return ((12 * n + 795) & ~15) + 16; }

// 13 x each little-endian word from byte 2 on, wrapping, mod 255.
std::uint8_t WordChecksum(const std::uint8_t* p, int words) {
  std::uint32_t sum = 0;
  for (int i = 0; i < words; ++i) {
    sum += 13u * platform::bytes::readU32(p + 2 + 4 * i);
  }
  return std::uint8_t(sum % 255u);
}

}  // namespace

int GetMinutiaLimitForFlavor(int flavor) { return flavor == kPalmFlavor ? kMaxRqFMinutiae : 250; }

// A count equal to the limit passes; a larger one throws std::invalid_argument.
void RequireMinutiaCount(const char* what, long long count, long long limit) {
  if (count <= limit) return;
  throw std::invalid_argument(std::string(what) + ": " + std::to_string(count) + " minutiae, above the limit of " +
                              std::to_string(limit));
}

int GetProbeTemplateSize(int flavor, int n) {
  // Without a count the size for 250 minutiae is returned: 3796, rounded up to 3808.
  if (OneSample(flavor)) return n >= 1 ? SampleBufferSize(n) : 3808;
  if (!MultiSample(flavor)) return 0;
  if (n >= 1) return kPreRotatedSamples * SampleBufferSize(n);
  return flavor == kPalmFlavor ? 1413360 : 171360;
}

int GetGalleryTemplateSize(int flavor, int n) {
  if (flavor == kPalmFlavor) return n >= 1 ? SampleBufferSize(n) : 31408;
  if (!OneSample(flavor) && !MultiSample(flavor)) return 0;
  return n >= 1 ? ((12 * n + 59) & ~15) + 16 : 3072;
}

int AngThresholdsAndPreRotSamplesFromFlavor(int flavor, int& narrow, int& wide, int& samples) {
  // These defaults are set before the flavor is checked, so they also stand when -1 is returned.
  narrow = wide = 16;
  samples = 1;
  if (OneSample(flavor)) return 0;
  if (!MultiSample(flavor)) return -1;
  samples = kPreRotatedSamples;
  if (flavor == 2 || flavor == 10) return 0;
  if (flavor == kPalmFlavor) {
    narrow = 12, wide = 36;
  } else {
    narrow = 18, wide = 32;
  }
  return 0;
}

std::uint8_t CalculateProbeChecksum(const std::uint8_t* sample) {
  // With 10 minutiae and an extra offset of 0 this is 898 / 4 = 224 words, bytes 2 to 897.
  return WordChecksum(sample, (sample[kExtraOffsetAt] + 12 * ReadU16(sample + kMntCountAt) + 778) / 4);
}

std::uint8_t CalculateGalleryChecksum(const std::uint8_t* templ) {
  return WordChecksum(templ, (templ[kExtraOffsetAt] + 12 * ReadU16(templ + kMntCountAt) + 42) / 4);
}

// Higher bits are dropped, and a fourth byte is left untouched. 0x123 and 0xABC become 12 AB C3 in
// hexadecimal, the low digit of b ahead of that of a.
void PackPair(std::uint8_t* p, int a, int b) {
  const unsigned ua = unsigned(a) & 0xFFF, ub = unsigned(b) & 0xFFF;
  p[0] = std::uint8_t(ua >> 4);
  p[1] = std::uint8_t(ub >> 4);
  p[2] = std::uint8_t((ub & 15) << 4 | (ua & 15));
}

void UnpackPair(const std::uint8_t* p, int& a, int& b) {
  a = p[0] << 4 | (p[2] & 15);
  b = p[1] << 4 | p[2] >> 4;
}

}  // namespace rqf
