// RqF template layout: flavours, buffer sizes, packed coordinate pairs and
// checksums of gallery templates and probe samples. Stateless; safe from any
// thread. Templates are plain little-endian byte buffers.
#pragma once

#include <cstdint>

#include "platform/common/ByteOrder.h"

namespace rqf {

inline constexpr int kGalleryHeaderSize = 36;  // minutia records of a gallery start here
inline constexpr int kProbeHeaderSize = 772;   // minutia records of a probe sample start here
inline constexpr int kNeighbourRecordSize = 8;
inline constexpr int kMinutiaRecordSize = 4;
inline constexpr int kPalmFlavor = 7;
inline constexpr int kPreRotatedSamples = 45;
inline constexpr int kUnrotatedSample = 22;  // PreRotDegs 0 in a 45-sample probe

// Header fields (offsets into a gallery template or a probe sample).
inline constexpr int kVersionAt = 0, kCheckSumAt = 1, kMntCountAt = 2, kAngleTolAt = 4, kAngleOffsetAt = 5,
                     kImageSizeAt = 6, kCorePositionAt = 9, kExtentsAt = 12, kSingularPointsAt = 15,
                     kExtraOffsetAt = 31, kPatternClassAt = 32, kClassConfidenceAt = 34, kPreRotDegsAt = 36,
                     kSampleCountdownAt = 38, kNarrowFirstAt = 52, kNarrowLastAt = 232, kWideFirstAt = 412,
                     kWideLastAt = 592;
inline constexpr std::uint8_t kVersionProbe = 8, kVersionPalm = 2;
inline constexpr std::uint8_t kSlotUnused = 0x5C, kSlotWhorl = 0xDB, kSlotCore = 0x80;

int GetMinutiaLimitForFlavor(int flavor);
// The most minutiae any RqF template holds (the palm flavour's limit).
inline constexpr int kMaxRqFMinutiae = 2550;
// Throws std::invalid_argument "<what>: <count> minutiae, above the limit of
// <limit>" when count exceeds limit; callers check before any work.
void RequireMinutiaCount(const char* what, long long count, long long limit);
// Buffer sizes for n minutiae; n <= 0 gives the size at the flavour's limit,
// a value that is no flavour gives 0.
int GetProbeTemplateSize(int flavor, int n);
int GetGalleryTemplateSize(int flavor, int n);
// Index tolerances (degrees) and probe sample count; -1 (and 16, 16, 1) for
// a value that is no flavour.
int AngThresholdsAndPreRotSamplesFromFlavor(int flavor, int& narrow, int& wide, int& samples);

// Checksums over the bytes the header's count and pad cover.
std::uint8_t CalculateProbeChecksum(const std::uint8_t* sample);
std::uint8_t CalculateGalleryChecksum(const std::uint8_t* templ);

// Pad bytes that bring the neighbour records at `offset + 4 n` to a multiple of 16.
inline int NeighbourPad(long long recordsEnd) { return int((16 - recordsEnd % 16) % 16); }

// Two 12-bit values in three bytes; only the low 12 bits of each are kept.
void PackPair(std::uint8_t* p, int a, int b);
void UnpackPair(const std::uint8_t* p, int& a, int& b);

inline std::uint16_t ReadU16(const std::uint8_t* p) { return platform::bytes::readU16(p); }
inline std::int32_t ReadI32(const std::uint8_t* p) { return platform::bytes::readI32(p); }
inline void WriteU16(std::uint8_t* p, unsigned v) { platform::bytes::writeU16(p, v); }

}  // namespace rqf
