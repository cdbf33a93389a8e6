// The count-dependent normalised distance of a masked Hamming comparison:
// a smaller value means more alike; callers receive 1 minus it.
#pragma once

#include <cstdint>

namespace orlec {

enum class DistanceForm { exhaustive, pooledHalves, fast };

// n compared and d differing bits (n > 0), w twice the search radius.
float NormalisedDistance(DistanceForm formA, int32_t comparedA, int32_t differingA, double widthA);

}  // namespace orlec
