// Block-wise subspace projection of float feature vectors into signed-byte
// templates, the quantisers and nibble packer it uses, and the comparisons of
// such templates.
#pragma once

#include "rd/BMatrix.h"
#include "rd/BVector.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace RD {

using SubspaceMeans = std::vector<BVector<float>>;
using SubspaceMatrices = std::vector<BMatrix<float>>;

// Reads one mean vector and one matrix (int32 lengths, float32 values) and
// appends them. Counts are checked against `bytesLeft` (decremented by what
// was read) before any storage is taken; a short or damaged pair throws and
// appends nothing. A mean of length 0 throws " init error\n" after both
// have been appended.
void readSubspacePair(SubspaceMeans& means, SubspaceMatrices& matrices, std::istream& in, int64_t& bytesLeft);

// Replaces both lists by `pairCount` pairs read from the file. Returns an
// empty text on success, "Can't open data file for reading : <path>" when
// the file does not open. A damaged file throws; the lists are changed only
// when every pair was read.
[[nodiscard]] std::string readSubspaceData(const std::string& path, int pairCount, SubspaceMeans& means, SubspaceMatrices& matrices);

// Each block of the matrix list maps its slice of v (minus the block's mean)
// to a unit-length direction, at most L / blocks values long (twice that when
// packed), scaled by 127 / x (127 when x is 0) and quantised to bytes, or
// rounded and packed into nibble pairs.
BVector<signed char> projectSegments(const BVector<float>& v, float x, const SubspaceMatrices& matrices,
                                     const SubspaceMeans& means, bool pack, int sizeLimit);

BVector<signed char> quantizeTruncate(const BVector<float>& e, int limit);
BVector<signed char> quantizeRound(const BVector<float>& e, int limit);
BVector<signed char> packNibbles(const BVector<signed char>& q);

// Sum of a[i] * b[i] over n signed bytes, divided by 127 * 127.
float dotProductSignedByte(const signed char* a, const signed char* b, int n);
float dotProductSignedBytePlain(const signed char* a, const signed char* b, int n);
float dotProductSignedByteSse2(const signed char* a, const signed char* b, int n);

// Template comparison over the length of `a`; a shorter `b` throws.
float dotSignedBytes(const BVector<signed char>& a, const BVector<signed char>& b);

// Sum a[i] * b[i] over the length of a, over the product of both norms.
// A shorter `b` throws.
float normalizedCorrelation(const BVector<float>& a, const BVector<float>& b);

}  // namespace RD
