// Enrolment of one code alone or as one member of a set of up to eight codes
// collected in the caller's buffer (1024 bytes a slot); at the last member the
// code most like the others is chosen, and the set is refused (6) when even
// that code is too unlike them.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

inline constexpr int kMaxSetSize = 8;
inline constexpr int kSetSlotBytes = 1024;

// The argument checks shared by all enrolment paths (code record and state
// not null, code length 512 or 1024, count at most 8, a set member's index
// inside the set, a buffer for a set); then, for index 0, clears the buffer.
// Returns 0 or 8 (nothing changed).
int32_t BeginEnrolment(const HalvekIrisCode* codeA, HalvekEnrolState* stateA);

// Stores the code (count 1: sets usableBits only); at the last member chooses
// the best code and copies it back into the record. 0 or 6.
int32_t AddEnrolCode(HalvekIrisCode& codeA, HalvekEnrolState& stateA);

// Distance of code i rotated by up to 3 units to code j, first halves only.
double EnrolCodeDistance(const uint8_t* halfIA, const uint8_t* halfJA);

struct SetChoice {
  int32_t bestIndex = 0;
  float meanDistance = 1.0f;
  float distances[kMaxSetSize] = {};
};
// 0 or 6; distances are filled only on 0. REQUIRES: 2 <= countA <= 8.
int32_t SelectBestEnrolCode(int32_t countA, const uint8_t* bufferA, SetChoice& choiceA);

}  // namespace orlec
