// The JPEG quality search of the portrait generator: the first encoding at
// quality 70, then a bisection between 44 and 99 (first steps 63 and 77)
// for the best quality whose size is within the budget and, where possible,
// not below 98.765 % of it. Stateless; safe for concurrent use.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kqfrc {

// encodeA(q) is the JPEG at quality q. Returns the JPEG of the last quality
// encoded; qualitiesA (optional) receives the qualities encoded in order.
// Throws kqxcp::Exception "Reducing jpeg to requested block size exceeds
// minumum quality settings." when the search ends below quality 45.
// REQUIRES: maxSizeA > 0.
std::string jpegWithinBudget(const std::function<std::string(int)>& encodeA, unsigned maxSizeA,
                             std::vector<int>* qualitiesA = nullptr);

}  // namespace kqfrc
