#include "recognition/SubspaceProjection.h"

#include "rd/BError.h"

#include <cmath>
#include <emmintrin.h>
#include <fstream>

namespace RD {

namespace {

int32_t readCount(std::istream& in, int64_t& bytesLeft, const char* what) {
  if (bytesLeft < 4) throwText("Subspace data ends before the %s\n", what);
  int32_t n = 0;
  readExactly(in, &n, 4, what);
  bytesLeft -= 4;
  return n;
}

// A count of floats that must lie within the bytes left.
void checkFloats(int64_t count, int64_t bytesLeft, const char* what) {
  if (count < 0 || count > bytesLeft / 4)
    throwText("Subspace data: %s of %lld floats exceeds the %lld bytes left\n", what, static_cast<long long>(count),
              static_cast<long long>(bytesLeft));
}

float scaledValue(float value, int limit) {
  const auto m = static_cast<float>(limit);
  if (value > m) return m;
  if (!(value > -m)) return -m;  // also NaN
  return std::trunc(value);
}

}  // namespace

void readSubspacePair(SubspaceMeans& means, SubspaceMatrices& matrices, std::istream& in, int64_t& bytesLeft) {
  int64_t left = bytesLeft;
  const int32_t meanLength = readCount(in, left, "mean length");
  checkFloats(meanLength, left, "mean");
  BVector<float> mean = readElements<float>(in, meanLength, "subspace mean");
  left -= int64_t{meanLength} * 4;
  const int32_t width = readCount(in, left, "matrix width");
  const int32_t height = readCount(in, left, "matrix height");
  if (width < 0 || height < 0) throwText("Subspace data: matrix %dx%d\n", width, height);
  checkFloats(int64_t{width} * height, left, "matrix");
  BMatrix<float> matrix(width, height);
  readExactly(in, matrix.data(), int64_t{width} * height * 4, "subspace matrix");
  left -= int64_t{width} * height * 4;
  bytesLeft = left;
  means.push_back(mean);
  matrices.push_back(matrix);
  if (mean.length() == 0) throw " init error\n";
}

std::string readSubspaceData(const std::string& path, int pairCount, SubspaceMeans& means, SubspaceMatrices& matrices) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "Can't open data file for reading : " + path;
  in.seekg(0, std::ios::end);
  int64_t bytesLeft = static_cast<int64_t>(in.tellg());
  in.seekg(0);
  if (pairCount < 0) throwText("Negative pair count %d for %s\n", pairCount, path.c_str());
  SubspaceMeans readMeans;
  SubspaceMatrices readMatrices;
  for (int b = 0; b < pairCount; ++b) readSubspacePair(readMeans, readMatrices, in, bytesLeft);
  means = std::move(readMeans);
  matrices = std::move(readMatrices);
  return {};
}

BVector<signed char> projectSegments(const BVector<float>& v, float x, const SubspaceMatrices& matrices,
                                     const SubspaceMeans& means, bool pack, int sizeLimit) {
  const int blocks = static_cast<int>(matrices.size());
  if (means.size() < matrices.size())
    throwText("projectSegments: %d matrices but %d means\n", blocks, static_cast<int>(means.size()));
  int limit = sizeLimit;
  if (limit != 0) {
    if (blocks == 0) throwText("projectSegments: size limit %d without blocks\n", sizeLimit);
    limit /= blocks;
    if (pack) limit *= 2;
  }
  BVector<float> e;
  int start = 0;
  for (int b = 0; b < blocks; ++b) {
    const int g = matrices[b].width();
    BVector<float> seg = v.get(start, g);
    seg = seg - means[b];
    BVector<float> p = seg * matrices[b];
    start += g;
    if (limit != 0 && limit < p.length()) p = p.get(0, limit);
    const float norm = std::sqrt(p * p);
    p = p / norm;
    e = e.append(p);
  }
  e = e * (x == 0.0f ? 127.0f : 127.0f / x);
  if (!pack) return quantizeTruncate(e, 127);
  e += 8.0f;
  return packNibbles(quantizeRound(e, 127));
}

BVector<signed char> quantizeTruncate(const BVector<float>& e, int limit) {
  BVector<signed char> out(e.length());
  for (int i = 0; i < e.length(); ++i) out.at(i) = static_cast<signed char>(scaledValue(e[i], limit));
  return out;
}

BVector<signed char> quantizeRound(const BVector<float>& e, int limit) {
  BVector<signed char> out(e.length());
  for (int i = 0; i < e.length(); ++i)
    out.at(i) = static_cast<signed char>(scaledValue(std::floor(e[i] + 0.5f), limit));
  return out;
}

BVector<signed char> packNibbles(const BVector<signed char>& q) {
  BVector<signed char> out(q.length() / 2);
  for (int i = 0; i < out.length(); ++i) {
    const auto high = static_cast<unsigned char>(q[2 * i]) & 0xF0u;
    const auto low = static_cast<unsigned char>(q[2 * i + 1]) >> 4;
    out.at(i) = static_cast<signed char>(high | low);
  }
  return out;
}

float dotProductSignedBytePlain(const signed char* a, const signed char* b, int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; ++i) sum += int32_t{a[i]} * int32_t{b[i]};
  return static_cast<float>(sum) / 16129.0f;
}

float dotProductSignedByteSse2(const signed char* a, const signed char* b, int n) {
  __m128i lanes = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Sign-extend each half to 16 bits, then multiply-add pairs into 32 bits.
    const __m128i signA = _mm_cmpgt_epi8(_mm_setzero_si128(), va);
    const __m128i signB = _mm_cmpgt_epi8(_mm_setzero_si128(), vb);
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpacklo_epi8(va, signA), _mm_unpacklo_epi8(vb, signB)));
    lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_unpackhi_epi8(va, signA), _mm_unpackhi_epi8(vb, signB)));
  }
  alignas(16) int32_t part[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
  int32_t sum = part[0] + part[1] + part[2] + part[3];
  for (; i < n; ++i) sum += int32_t{a[i]} * int32_t{b[i]};
  return static_cast<float>(sum) / 16129.0f;
}

float dotProductSignedByte(const signed char* a, const signed char* b, int n) {
  // SSE2 is part of the x86-64 baseline.
  return dotProductSignedByteSse2(a, b, n);
}

float dotSignedBytes(const BVector<signed char>& a, const BVector<signed char>& b) {
  if (b.length() < a.length())
    throwText("Try to compare a template of %d bytes with one of %d bytes\n", a.length(), b.length());
  return dotProductSignedByte(a.data(), b.data(), a.length());
}

float normalizedCorrelation(const BVector<float>& a, const BVector<float>& b) {
  const int n = a.length();
  if (b.length() < n) throwText("Try to correlate a vector of %d values with one of %d\n", n, b.length());
  const float* pa = a.data();
  const float* pb = b.data();
  float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) lane[k] += pa[i + k] * pb[i + k];
  float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
  for (; i < n; ++i) sum += pa[i] * pb[i];
  return sum / (std::sqrt(a * a) * std::sqrt(b * b));
}

}  // namespace RD
