/*
 * Maps a probability to a standard normal quantile by searching a table in steps of 0.1, without
 * interpolation. Uniform draws passed through it become roughly normal ones.
 */
#include "face/tracking/NormalQuantile.h"

namespace Calder {
namespace {

// Standard normal distribution at z = -4.0 + 0.1 i, rounded to three decimals.
constexpr float kNormalProbabilities[81] = {
    0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.001f, 0.001f, 0.001f, 0.002f,
    0.003f, 0.003f, 0.005f, 0.006f, 0.008f, 0.011f, 0.014f, 0.018f, 0.023f, 0.029f, 0.036f, 0.045f,
    0.055f, 0.067f, 0.081f, 0.097f, 0.115f, 0.136f, 0.159f, 0.184f, 0.212f, 0.242f, 0.274f, 0.309f,
    0.345f, 0.382f, 0.421f, 0.460f, 0.500f, 0.540f, 0.579f, 0.618f, 0.655f, 0.691f, 0.726f, 0.758f,
    0.788f, 0.816f, 0.841f, 0.864f, 0.885f, 0.903f, 0.919f, 0.933f, 0.945f, 0.955f, 0.964f, 0.971f,
    0.977f, 0.982f, 0.986f, 0.989f, 0.992f, 0.994f, 0.995f, 0.997f, 0.997f, 0.998f, 0.999f, 0.999f,
    0.999f, 1.000f, 1.000f, 1.000f, 1.000f, 1.000f, 1.000f, 1.000f, 1.000f};

// -4.0 + 0.1 i, rounded to float.
constexpr float kNormalQuantiles[81] = {
    -4.0f, -3.9f, -3.8f, -3.7f, -3.6f, -3.5f, -3.4f, -3.3f, -3.2f, -3.1f, -3.0f, -2.9f, -2.8f, -2.7f,
    -2.6f, -2.5f, -2.4f, -2.3f, -2.2f, -2.1f, -2.0f, -1.9f, -1.8f, -1.7f, -1.6f, -1.5f, -1.4f, -1.3f,
    -1.2f, -1.1f, -1.0f, -0.9f, -0.8f, -0.7f, -0.6f, -0.5f, -0.4f, -0.3f, -0.2f, -0.1f, 0.0f,  0.1f,
    0.2f,  0.3f,  0.4f,  0.5f,  0.6f,  0.7f,  0.8f,  0.9f,  1.0f,  1.1f,  1.2f,  1.3f,  1.4f,  1.5f,
    1.6f,  1.7f,  1.8f,  1.9f,  2.0f,  2.1f,  2.2f,  2.3f,  2.4f,  2.5f,  2.6f,  2.7f,  2.8f,  2.9f,
    3.0f,  3.1f,  3.2f,  3.3f,  3.4f,  3.5f,  3.6f,  3.7f,  3.8f,  3.9f,  4.0f};

constexpr float kDefaultQuantile = 4.0f;

}  // namespace

float normalQuantile(float p) {
  // Entry 40 is 0.500, so a smaller p is sure to meet a larger entry by then and needs only the
  // lower half. A p of exactly 0.5 starts at entry 40 and stops at 0.540, giving 0.1.
  const int first = 0.5f > p ? 0 : 40;
  const int last = 0.5f > p ? 40 : 80;
  // The first entry strictly above p decides. A p of 0 passes the eight zero entries and gives
  // -3.2; a p of 0.98 stops at 0.982 and gives 2.1.
  for (int i = first; i <= last; ++i)
    if (kNormalProbabilities[i] > p) return kNormalQuantiles[i];
  // Reached when p is 1 or more, or NaN, since no entry compares greater.
  return kDefaultQuantile;
}

// The index must lie in 0..80.
float NormalTableProbability(int i) { return kNormalProbabilities[i]; }

}  // namespace Calder
