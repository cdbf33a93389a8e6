#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Stages.h"

namespace finger6 {
namespace {

// The largest |response| of 3 x 3 byte differences: 2 x 255 + 2 x 255.
constexpr std::int32_t kMaxResponse = 4 * 255;

// The four directional responses of row `in` (x = 1 .. w - 2).
void SobelRow(const std::uint8_t* in, int w, std::int16_t* __restrict p0, std::int16_t* __restrict p1,
              std::int16_t* __restrict p2, std::int16_t* __restrict p3) {
  const std::uint8_t* __restrict up = in - w;
  const std::uint8_t* __restrict mid = in;
  const std::uint8_t* __restrict down = in + w;
  for (int x = 1; x + 1 < w; ++x) {
    const int tl = up[x - 1], t = up[x], tr = up[x + 1], l = mid[x - 1], r = mid[x + 1], bl = down[x - 1],
              b = down[x], br = down[x + 1];
    p0[x] = static_cast<std::int16_t>(2 * (l - r) + (tl + bl) - (tr + br));
    p1[x] = static_cast<std::int16_t>(2 * (tl - br) + (t - b) + (l - r));
    p2[x] = static_cast<std::int16_t>(2 * (b - t) + (bl + br) - (tl + tr));
    p3[x] = static_cast<std::int16_t>(2 * (bl - tr) + (b - t) + (l - r));
  }
}

// Zeroes the outermost rows and columns (the responses fill the rest).
void ZeroBorder(std::int16_t* plane, int w, int h) {
  std::memset(plane, 0, static_cast<std::size_t>(w) * sizeof(std::int16_t));
  std::memset(plane + static_cast<std::size_t>(h - 1) * w, 0, static_cast<std::size_t>(w) * sizeof(std::int16_t));
  for (int y = 1; y + 1 < h; ++y) {
    plane[static_cast<std::size_t>(y) * w] = 0;
    plane[static_cast<std::size_t>(y) * w + w - 1] = 0;
  }
}

using ResponsePlanes = std::array<std::int16_t*, 4>;

// The directional responses of the work image's copy into the 16-bit
// planes (borders zeroed here, the rest filled by the responses), those of
// the pixels with odd x and y counted by |r| / 4.
ResponsePlanes DirectionalResponses(Codex& codex, const std::uint8_t* copy, ToneCurve& tone) {
  const Level& g = codex.level(0);
  const int w = g.width, h = g.height;
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  ResponsePlanes planes{codex.OverwrittenPlane(0), codex.OverwrittenPlane(1), codex.OverwrittenPlane(2),
                        codex.OverwrittenPlane(3)};
  for (std::int16_t* plane : planes) {
    ZeroBorder(plane, w, h);
  }
  std::memset(codex.OverwrittenPlane(4), 0, n * sizeof(std::int16_t));
  for (int y = 1; y + 1 < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    SobelRow(copy + row, w, planes[0] + row, planes[1] + row, planes[2] + row, planes[3] + row);
  }
  for (int y = 1; y + 1 < h; y += 2) {
    for (const std::int16_t* plane : planes) {
      const std::int16_t* r = plane + static_cast<std::size_t>(y) * w;
      for (int x = 1; x + 1 < w; x += 2) {
        ++tone.tableA[std::abs(r[x] >> 2)];
      }
    }
  }
  return planes;
}

using ResponseBytes = std::array<std::uint8_t, 2 * kMaxResponse + 1>;

// Every response byte of the print, by response: the response scaled by
// the histogram's high point on the symmetric curve.
void ResponseCurve(ToneCurve& tone, ResponseBytes& byResponse) {
  std::int32_t s = tone.HighPermille(7);
  if (s == 0) {
    s = 1;  // nearly every response below 4: no division by zero
  }
  static constexpr std::array<CurvePoint, 3> kPoints{{{0, 0}, {32, 16}, {127, 127}}};
  tone.SymmetricCurveFromPoints(kPoints);
  tone.SmoothCurve(4);
  std::array<std::int32_t, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    curve[i] = tone.tableA[i] - 127;
  }
  tone.CurveFromTable(255);
  tone.tableB = tone.tableA;
  tone.tableA = curve;
  const std::int32_t scale = tone.tableB[s];
  // q = (32 r +- s / 2) / s rounded half away from zero; |32 r| + s / 2 stays
  // below 2^21 for 16-bit r, so the division can be a multiplication.
  const SmallDivisor byS(s);
  auto quotient = [&](std::int32_t r) {
    const auto q = std::int32_t(byS.Divide(std::uint32_t(32 * std::abs(r) + s / 2)));
    return r > 0 ? q : -q;
  };
  static_assert(32 * 32768 + SmallDivisor::kMaxDivisor / 2 < SmallDivisor::kDividendLimit);
  for (std::int32_t r = -kMaxResponse; r <= kMaxResponse; ++r) {
    const std::int32_t t = std::clamp(quotient(r) + 127, 0, 255);
    byResponse[std::size_t(r + kMaxResponse)] = static_cast<std::uint8_t>(((scale * curve[t]) >> 8) + 127);
  }
}

}  // namespace

void RunGradientStage(Codex& codex) {
  const std::uint8_t* input = codex.FindWorkBuffer(0, WorkKey::WorkImage);
  if (input == nullptr) {
    codex.Fail(kMissingPlane);
  }
  codex.BeginStage(StageStamp::Gradients);
  const Level& g = codex.level(0);
  const int w = g.width, h = g.height;
  const std::size_t n = static_cast<std::size_t>(g.pixels);
  std::uint8_t* copy = codex.AcquireOverwrittenBuffer(0, WorkKey::WorkImageCopy);
  std::memcpy(copy, input, n);
  ToneCurve& tone = codex.tone;
  tone.FillCurve(0);
  const ResponsePlanes planes = DirectionalResponses(codex, copy, tone);
  ResponseBytes byResponse{};
  ResponseCurve(tone, byResponse);
  const std::uint8_t* response = byResponse.data() + kMaxResponse;
  static constexpr std::array<int, 4> kKeys{WorkKey::GradientImage + 2, WorkKey::GradientImage + 3,
                                            WorkKey::GradientImage, WorkKey::GradientImage + 1};
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* out = codex.AcquireOverwrittenBuffer(0, kKeys[k]);
    std::memset(out, 127, n);
    for (int y = 1; y + 1 < h; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * w;
      const std::int16_t* r = planes[k] + row;
      for (int x = 1; x + 1 < w; ++x) {
        out[row + x] = response[r[x]];
      }
    }
  }
}

}  // namespace finger6
