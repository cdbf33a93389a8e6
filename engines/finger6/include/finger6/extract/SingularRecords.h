// Singular-point records of the extraction chain (type 1 whorl-like, 2
// core, 8 delta; bit 7 rejected) and the merging of near records.
#pragma once

#include <cstdint>
#include <vector>

namespace finger6 {

struct SingularRecord {
  std::int32_t x = 0, y = 0;  // level-0 pixels
  std::uint8_t type = 0, coverage = 0, score = 0, direction = 0;  // direction in degrees / 2
  std::uint8_t reserved12 = 0, reserved13 = 0;
};

inline constexpr int kMaxSingularRecords = 16;

// value x sin(angle) / cos(angle), 13-bit rounded, from one 91-entry sine
// table mirrored over the quadrants.
std::int32_t ScaledSine(std::int32_t degrees, std::int32_t m);
std::int32_t ScaledPlainCosine(std::int32_t degrees, std::int32_t m);

// Merges near records by type until a round merges nothing; the records end
// sorted by score (stable), records of score 0 dropped. closeDeltaFlag: the
// analysis's second option flag (a core within 11 instead of 7 of a delta).
void MergeSingularRecords(std::vector<SingularRecord>& records, bool closeDeltaFlag);
// Marks (bit 7) the records below the score limits of the highest score and
// of the strength percentile q, in score order.
void RejectWeakRecords(std::vector<SingularRecord>& records, std::int32_t q, bool secondFlag);
// Restores, one at a time, the rejected record that best completes the
// accepted points to a plain-arch configuration.
void RestorePartners(std::vector<SingularRecord>& records);
// The first 16 accepted records of type 1, 2 or 8, scores scaled to 0..63.
std::vector<SingularRecord> OutputRecords(const std::vector<SingularRecord>& records);

}  // namespace finger6
