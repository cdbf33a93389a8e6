/*
 * Scores a 20 x 20 grey window with a two-layer network of 52 rectangle units, in a scalar, an
 * SSE2 and an SSSE3 form. Each form sums weight times pixel over every unit's rectangle, then
 * hands the 32-bit sums to one shared integer step for the sigmoids and the output. The forms
 * expect differently laid out weights, so the net pointer has to match the level. TestWindowNet
 * picks the form and accepts outputs from 0 up.
 */
#include "face/detectors/WindowNetEval.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <vector>

#include "face/cascades/WindowNet.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

constexpr int32_t kChunk = 8;

// Start values of a unit's weight groups in a vector layout.
struct UnitGroups {
  std::array<std::vector<int32_t>, kWindowNetUnits> starts;
  size_t hiddenWeights = 0;
};

bool IsBlockUnit(int32_t unit) { return unit >= 8 && unit < 40; }

UnitGroups MakeGroups(bool level4) {
  UnitGroups g;
  const auto& rects = WindowNetRectangles();
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const WindowNetRect& r = rects[static_cast<size_t>(u)];
    auto& starts = g.starts[static_cast<size_t>(u)];
    if (level4 && IsBlockUnit(u)) {
      for (int32_t row = r.y0; row < r.y1; ++row) {
        const int32_t s = 20 * row + r.x0;
        // Offsets 0 to 3 round down to the aligned chunk, which still covers a row of up to five
        // values (3 + 5 = 8); later offsets keep their own start. With x0 = 5, row 1 starts at 25
        // and rounds to 24, while row 0 stays at 5.
        starts.push_back(s % kChunk <= 3 ? s - s % kChunk : s);
      }
    } else {
      // A chunk can straddle two rows: chunk 2 covers values 16 to 23, the end of row 0 and the
      // start of row 1. One value inside the rectangle keeps the chunk, so the weights of the
      // others must be 0 to match the plain form.
      for (int32_t chunk = 0; chunk < kPatchSize / kChunk; ++chunk) {
        bool holds = false;
        for (int32_t v = chunk * kChunk; v < chunk * kChunk + kChunk && !holds; ++v)
          holds = v / 20 >= r.y0 && v / 20 < r.y1 && v % 20 >= r.x0 && v % 20 < r.x1;
        if (holds) starts.push_back(chunk * kChunk);
      }
    }
    g.hiddenWeights += starts.size() * kChunk;
  }
  return g;
}

const UnitGroups& Sse2Groups() {
  static const UnitGroups groups = MakeGroups(false);
  return groups;
}

const UnitGroups& Level4Groups() {
  static const UnitGroups groups = MakeGroups(true);
  return groups;
}

// Steps 2 and 3 from the 52 unit sums and the tail (biases, output weights,
// output bias) of a layout.
int32_t OutputFromSums(const int32_t* sums, const int16_t* biases, const int16_t* outputWeights, int16_t outputBias) {
  // Biases are brought to the scale of the sums before each shift. With out = 0 and an output bias
  // of -7655 the last sigmoid gets 7838720 >> 12 = 1913.
  int32_t out = 0;
  for (int32_t u = 0; u < kWindowNetUnits; ++u)
    out += BipolarSigmoid((sums[u] - 128 * biases[u]) >> 9) * outputWeights[u];
  return BipolarSigmoid((out - 1024 * outputBias) >> 12);
}

// Folds the four lanes in two steps: 1, 2, 3, 4 becomes 4, 6, 4, 6 and then 10 in every lane.
__attribute__((target("sse2"))) int32_t LaneSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}

// A window load starting `start` values in: aligned, or for level 4 two
// aligned chunks joined by a byte-align shift.
inline __attribute__((target("ssse3"), always_inline)) __m128i LoadJoined(const int16_t* window, int32_t start) {
  const auto* base = reinterpret_cast<const __m128i*>(window) + start / kChunk;
  switch (start % kChunk) {
    case 0: return _mm_load_si128(base);
    case 4: return _mm_alignr_epi8(_mm_load_si128(base + 1), _mm_load_si128(base), 8);
    case 5: return _mm_alignr_epi8(_mm_load_si128(base + 1), _mm_load_si128(base), 10);
    case 6: return _mm_alignr_epi8(_mm_load_si128(base + 1), _mm_load_si128(base), 12);
    // Stands for offset 7 alone, because MakeGroups never gives offsets 1 to 3.
    default: return _mm_alignr_epi8(_mm_load_si128(base + 1), _mm_load_si128(base), 14);
  }
}

// Both units of each rectangle read every chunk once and multiply it with
// their two weight groups.
template <class Load>
inline __attribute__((always_inline)) int32_t EvaluateVector(const int16_t* net, const WindowPatch& window,
                                                            const UnitGroups& groups, Load load) {
  std::array<int32_t, kWindowNetUnits> sums{};
  const auto* weights = reinterpret_cast<const __m128i*>(net);
  size_t offset[kWindowNetUnits];
  size_t at = 0;
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    offset[u] = at;
    at += groups.starts[static_cast<size_t>(u)].size();
  }
  for (int32_t u = 0; u < kWindowNetUnits; u += 2) {
    // Only the even unit's starts are read, so both units of a pair must have the same rectangle.
    const auto& starts = groups.starts[static_cast<size_t>(u)];
    __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
    for (size_t g = 0; g < starts.size(); ++g) {
      const __m128i v = load(window.values, starts[g]);
      // The aligned loads need net and the window values on 16-byte boundaries.
      a = _mm_add_epi32(a, _mm_madd_epi16(v, _mm_load_si128(weights + offset[u] + g)));
      b = _mm_add_epi32(b, _mm_madd_epi16(v, _mm_load_si128(weights + offset[u + 1] + g)));
    }
    sums[static_cast<size_t>(u)] = LaneSum(a);
    sums[static_cast<size_t>(u + 1)] = LaneSum(b);
  }
  const int16_t* tail = net + groups.hiddenWeights;
  return OutputFromSums(sums.data(), tail, tail + kWindowNetUnits, tail[2 * kWindowNetUnits]);
}

}  // namespace

int32_t EvaluateWindowNetPlain(const int16_t* net, const WindowPatch& window) {
  const auto& rects = WindowNetRectangles();
  std::array<int32_t, kWindowNetUnits> sums{};
  std::array<int16_t, kWindowNetUnits> biases{};
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const WindowNetRect& r = rects[static_cast<size_t>(u)];
    const int16_t* w = net + PlainUnitOffset(u);
    int32_t acc = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) acc += *w++ * window.values[20 * y + x];
    sums[static_cast<size_t>(u)] = acc;
    // By now w has moved past the unit's last weight and points at its bias.
    biases[static_cast<size_t>(u)] = *w;
  }
  return OutputFromSums(sums.data(), biases.data(), net + kPlainOutputWeights, net[kPlainOutputBias]);
}

__attribute__((target("sse2"))) int32_t EvaluateWindowNetSse2(const int16_t* net, const WindowPatch& window) {
  return EvaluateVector(net, window, Sse2Groups(), [](const int16_t* w, int32_t start) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(w) + start / kChunk);
  });
}

__attribute__((target("ssse3"))) int32_t EvaluateWindowNetLevel4(const int16_t* net, const WindowPatch& window) {
  return EvaluateVector(net, window, Level4Groups(),
                        [](const int16_t* w, int32_t start) __attribute__((target("ssse3"))) { return LoadJoined(w, start); });
}

bool TestWindowNet(int32_t level, const int16_t* net, const WindowPatch& window, int32_t& output) {
  output = level == 2   ? EvaluateWindowNetSse2(net, window)
           : level == 4 ? EvaluateWindowNetLevel4(net, window)
                        : EvaluateWindowNetPlain(net, window);
  return output >= 0;
}

}  // namespace Calder
