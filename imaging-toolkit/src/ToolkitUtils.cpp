/*
 * Independent helpers for time, files, filter weights, integer logarithms, rounding and coordinate
 * copies; the only state kept between calls is the per-thread record in localTimeOf().
 */
#include "imaging-toolkit/ToolkitUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "imaging-toolkit/Coord.h"

namespace Nuvx {

std::int64_t currentTime(std::int64_t* timeA) {
  const std::int64_t now = std::int64_t(std::time(nullptr));
  if (timeA != nullptr) *timeA = now;
  return now;
}

// The result points to a record that the thread's next call overwrites; it is null if the
// conversion fails.
std::tm* localTimeOf(const std::int64_t* timeA) {
  thread_local std::tm record{};
  const std::time_t time = std::time_t(*timeA);
  return localtime_r(&time, &record);
}

// Weights are divided by their own sum, so they add up to 1. sigmaA must not be 0, since k divides
// by its square.
void makeGaussianKernel2D(float sigmaA, float* outA, int nA) {
  if (nA < 1) return;
  std::fill(outA, outA + std::int64_t(nA) * nA, 0.0f);
  const int h = (nA - 1) / 2;
  const float k = -1.0f / (2.0f * sigmaA * sigmaA);
  float sum = 0.0f;
  float* out = outA;
  for (int i = -h; i <= h; ++i)
    for (int j = -h; j <= h; ++j) {
      *out = std::exp(float(i * i + j * j) * k);
      sum += *out++;
    }
  const float scale = 1.0f / sum;
  for (std::int64_t i = 0; i < std::int64_t(nA) * nA; ++i) outA[i] *= scale;
}

int peekChar(std::FILE* fileA) {
  if (fileA == nullptr) return 0;
  const int c = std::fgetc(fileA);
  if (c != EOF) std::ungetc(c, fileA);
  return c;
}

// Compares the next word with wordA and moves back to where it began. The result is the sign of
// strcmp; -1 also stands for a null file or no word left.
int peekToken(std::FILE* fileA, const char* wordA) {
  if (fileA == nullptr) return -1;
  const long before = std::ftell(fileA);
  char token[640];
  const int read = std::fscanf(fileA, "%639s", token);
  int result = -1;
  if (read == 1) {
    const int order = std::strcmp(token, wordA);
    result = order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  const long after = std::ftell(fileA);
  // Reading the last word may set the end-of-file flag, which callers should not see after a mere
  // peek.
  std::clearerr(fileA);
  // Where ftell() fails, as on a pipe, there is no way back and the word stays consumed.
  if (before >= 0 && after >= before) std::fseek(fileA, -(after - before), SEEK_CUR);
  return result;
}

// Tests whether the path opens for reading, so an existing but unreadable file gives 0.
int fileExists(const char* pathA) {
  std::FILE* file = std::fopen(pathA, "r");
  if (file == nullptr) return 0;
  std::fclose(file);
  return 1;
}

// Sums truncated cubes; holds for xA up to 2. At 0 it gives (8 - 4) / 6 = 2/3, at 1 or -1 it gives
// 1/6.
float bsplineCubicWeight(float xA) {
  auto cube = [](float tA) { return tA > 0.0f ? tA * tA * tA : 0.0f; };
  return (cube(xA + 2.0f) - 4.0f * cube(xA + 1.0f) + 6.0f * cube(xA) - 4.0f * cube(xA - 1.0f)) * 0.16666667f;
}

int floorLog2(int nA, int& resultA) {
  int result = -1;
  // Counts shifts until nothing is left: 10 gives 3, and zero or negative input gives -1.
  for (unsigned n = nA > 0 ? unsigned(nA) : 0u; n != 0; n >>= 1) ++result;
  resultA = result;
  return result;
}

float truncDownInto(float xA, float& holderA) {
  float t = std::trunc(xA);
  if (t != xA && t < 0.0f) t -= 1.0f;
  holderA = t;
  return t;
}

float truncUpInto(float xA, float& holderA) {
  float t = std::trunc(xA);
  if (t != xA && t >= 0.0f) t += 1.0f;
  holderA = t;
  return t;
}

int floorLog2OfMin(int aA, int bA) {
  return int(std::log10(double(aA < bA ? aA : bA)) / 0.30103);
}

// Returns the position after the last element written. Copying runs forward, so an overlapping
// outA must not lie inside the source range after firstA.
Coord3D<float>* copyCoordValues(const Coord3D<float>* firstA, const Coord3D<float>* lastA, Coord3D<float>* outA) {
  for (; firstA != lastA; ++firstA, ++outA) {
    outA->x = firstA->x;
    outA->y = firstA->y;
    outA->z = firstA->z;
  }
  return outA;
}

}  // namespace Nuvx
