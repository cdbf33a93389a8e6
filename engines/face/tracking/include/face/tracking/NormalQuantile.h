// Table-driven inverse of the standard normal distribution in steps of 0.1
// over -4.0..4.0, used to turn uniform draws into normal deviates.
#pragma once

namespace Calder {

// The z of the first table row whose probability is above p, searched from
// the middle row upward (p >= 0.5) or from the bottom; 4.0 when none is.
float normalQuantile(float p);

// The probability of table row i (z = -4.0 + 0.1 i), i = 0..80.
float NormalTableProbability(int i);

}  // namespace Calder
