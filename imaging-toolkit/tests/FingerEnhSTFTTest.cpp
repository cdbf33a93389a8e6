// The STFT enhancer's frequency tables, analysis window and orientation
// bins (against numpy's single-precision arithmetic), and the per-block
// spectral estimates on told spectra and on windowed gratings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/BlockFourierTransform.h"

namespace {

using namespace Nuvx;
using Enhancer = TFingerEnhSTFT<uchar>;

// Per case "n minPeriod maxPeriod a b": radius, angle, sin 2phi, cos 2phi,
// band-pass tables, then the a, b analysis window, all in float32.
const char* const tableReferenceC = R"(
import sys
import numpy as np
F = np.float32
np.seterr(over="ignore")
PI = F(3.1415925)
for line in sys.stdin:
    n, lo_p, hi_p, a, b = (int(v) for v in line.split())
    y, x = np.mgrid[-(n // 2):n - n // 2, -(n // 2):n - n // 2]
    r = np.sqrt((x * x + y * y).astype(F)) + F(1e-10)
    phi = np.arctan2(y.astype(F), x.astype(F))
    phi = np.where(phi < 0, phi + PI, phi).astype(F)
    s2 = np.sin(F(2) * phi)
    c2 = np.cos(F(2) * phi)
    high, low = F(n) / F(lo_p), F(n) / F(hi_p)
    bp = (F(1) / (F(1) + (r / high) ** F(4))) * (F(1) / (F(1) + (low / r) ** F(4)))
    i = np.arange(-(a + b), a + b)
    arg = ((i - a).astype(F) * PI / F(b)).astype(F)
    v = np.where((-a < i) & (i < a), F(1), (F(1) + np.cos(arg)) / F(2)).astype(F)
    win = (np.outer(v.astype(np.float64), v.astype(np.float64))).astype(F)
    out = [r, phi, s2, c2, bp, win]
    print(" ".join(repr(float(t)) for m in out for t in m.ravel()))
)";

TEST(EnhancerTables, AgreeWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  struct Setting {
    int n, minPeriod, maxPeriod, block, overlap;
  };
  const std::vector<Setting> settings = {{32, 3, 18, 12, 6}, {16, 4, 12, 10, 3}, {64, 3, 25, 16, 8}};
  std::ostringstream input;
  for (const Setting& s : settings)
    input << s.n << ' ' << s.minPeriod << ' ' << s.maxPeriod << ' ' << s.block / 2 << ' ' << s.overlap << '\n';
  const std::vector<double> expected = toolkit_testing::runPython(tableReferenceC, input.str());
  std::size_t at = 0;
  for (const Setting& s : settings) {
    auto enhancer = std::make_unique<Enhancer>();
    enhancer->fftSize = s.n;
    enhancer->minPeriod = s.minPeriod;
    enhancer->maxPeriod = s.maxPeriod;
    enhancer->blockSize = s.block;
    enhancer->overlap = s.overlap;
    enhancer->initSpectralMaps();
    const std::vector<const ImageT<float>*> tables = {&enhancer->radiusTable, &enhancer->angleTable,
                                                      &enhancer->sin2Table,   &enhancer->cos2Table,
                                                      &enhancer->radialFilter, &enhancer->spectralWindow};
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const int side = t + 1 < tables.size() ? s.n : 2 * (s.block / 2 + s.overlap);
      ASSERT_EQ(tables[t]->width(), side);
      ASSERT_EQ(tables[t]->height(), side);
      for (int i = 0; i < tables[t]->count(); ++i, ++at) {
        ASSERT_LT(at, expected.size());
        ASSERT_NEAR(tables[t]->data()[i], expected[at], 2e-6 * std::max(1.0, std::fabs(expected[at])))
            << "N " << s.n << " table " << t << " sample " << i;
      }
    }
  }
  EXPECT_EQ(at, expected.size());
}

TEST(EnhancerTables, ToldValues) {
  auto enhancer = std::make_unique<Enhancer>();
  const Enhancer& e = *enhancer;
  // Centre (16, 16): radius 1e-10, no band-pass weight.
  EXPECT_FLOAT_EQ(*e.radiusTable.pixelAddress(16, 16), 1e-10f);
  EXPECT_EQ(*e.radialFilter.pixelAddress(16, 16), 0.0f);
  // The band-pass peak: about 0.946 near radius 4.35.
  const float* peak = std::max_element(e.radialFilter.data(), e.radialFilter.end());
  EXPECT_NEAR(*peak, 0.946f, 1e-3f);
  EXPECT_NEAR(e.radiusTable.data()[peak - e.radialFilter.data()], 4.35f, 0.15f);
  // Angles: 0 along +x, pi/2 along +y (downwards), pi along -x.
  EXPECT_EQ(*e.angleTable.pixelAddress(20, 16), 0.0f);
  EXPECT_FLOAT_EQ(*e.angleTable.pixelAddress(16, 20), 1.5707963f);
  EXPECT_FLOAT_EQ(*e.angleTable.pixelAddress(10, 16), 3.1415925f);
  EXPECT_EQ(e.selectionTable.width(), 32);
  // Window 24 x 24: 1 over the central 13 x 13, 0 in the first row and column.
  ASSERT_EQ(e.spectralWindow.width(), 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const float v = *e.spectralWindow.pixelAddress(x, y);
      const bool central = x >= 6 && x <= 18 && y >= 6 && y <= 18;
      ASSERT_EQ(v == 1.0f, central) << x << ", " << y;
      ASSERT_TRUE(!(x == 0 || y == 0) || v == 0.0f) << x << ", " << y;
    }
  ImageT<float> taper;
  makeTaperWindow(taper, 6, 0);  // no margin: all 1
  EXPECT_EQ(std::count(taper.data(), taper.end(), 1.0f), 12);

  // Bins: 10 degrees apart, 13.33 wide; called twice (the first arrays freed).
  enhancer->initOrientationBins(0.25f);
  enhancer->initOrientationBins(0.25f);
  EXPECT_EQ(e.binCount, 18);
  EXPECT_EQ(e.angleHistogram.binCount(), 18);
  const double degree = M_PI / 180.0;
  EXPECT_NEAR(e.binLower[5], 43.333 * degree, 1e-5);
  EXPECT_NEAR(e.binUpper[4], 46.667 * degree, 1e-5);
  EXPECT_NEAR(e.binUpper[17], 176.667 * degree, 1e-5);
  enhancer->initOrientationBins(3.0f);  // kept at 0.5: bins 20 degrees wide
  EXPECT_EQ(e.binOverlap, 0.5f);
  EXPECT_NEAR(e.binUpper[0] - e.binLower[0], 20.0 * degree, 1e-5);
}

TEST(BlockEstimates, ToldSpectra) {
  auto enhancer = std::make_unique<Enhancer>();
  Enhancer& e = *enhancer;
  e.initOrientationBins(0.25f);
  // All power at (x 14, y 15), direction 46.97 degrees: bin 5 only.
  ImageT<float> power(32, 32, 0.0f);
  *power.pixel(16 + 14, 16 + 15) = 10.0f;
  e.accumulateOrientationHistogram(power);
  for (int k = 0; k < 18; ++k) EXPECT_EQ(e.angleHistogram.counts()[k], k == 5 ? 10.0f : 0.0f) << k;
  // Outside the wedge's radii (r = 20.5 > 8): period N, direction 0.
  const auto far = e.estimateBlock(power, 1.0f);
  EXPECT_EQ(far.period, 32.0f);
  EXPECT_EQ(far.orientation, 0.0f);
  EXPECT_EQ(far.energy, 0.0f);
  // Inside: (x 3, y 3) at 45 degrees, radius 4.243.
  *power.pixel(16 + 3, 16 + 3) = 5.0f;
  const auto near = e.estimateBlock(power, 2.0f);
  EXPECT_NEAR(near.orientation, float(M_PI / 4), 1e-6f);
  EXPECT_NEAR(near.period, 32.0f / std::sqrt(18.0f), 1e-4f);
  EXPECT_FLOAT_EQ(near.energy, 5.0f / 1024.0f / 2.0f);

  // Wedge at 0 with tolerance pi/9: directions in (-20, 20) degrees only.
  e.makeWedgeMask(0.34906584f, 0.0f, 0.0f, 100.0f);
  for (int i = 0; i < 1024; ++i) {
    const double theta = std::atan2(double(e.sin2Table.data()[i]), double(e.cos2Table.data()[i])) / 2.0;
    const bool inside = std::fabs(theta) < 20.0 * M_PI / 180.0 - 1e-6;
    const bool onEdge = std::fabs(std::fabs(theta) - 20.0 * M_PI / 180.0) <= 1e-6;
    ASSERT_TRUE(onEdge || (e.selectionTable.data()[i] > 0.0f) == inside) << i;
  }
  // Only the centre has a radius below 1: the mean radius is held at 1; at most 22.624.
  ImageT<float> centre(32, 32, 0.0f);
  *centre.pixel(16, 16) = 1.0f;
  e.makeWedgeMask(4.0f, 0.0f, -1.0f, 100.0f);
  EXPECT_EQ(e.wedgeMeanRadius(centre), 1.0f);
  ImageT<float> corner(32, 32, 0.0f);
  *corner.pixel(0, 0) = 1.0f;
  EXPECT_FLOAT_EQ(e.wedgeMeanRadius(corner), 22.624f);
  // A spectrum of another size reads nothing.
  ImageT<float> wrong(16, 16, 1.0f);
  EXPECT_EQ(e.wedgeEnergy(wrong), 0.0f);
}

// The block estimate (histogram by the sample's cached bins, wedge by its
// cached sample list) equals the table functions' sums bit for bit, for
// blocks whose wedges repeat and blocks with fresh ones.
TEST(FingerEnhSTFT, CachedBinsAndWedgesGiveTheTableSums) {
  Enhancer e;
  e.initOrientationBins(0.25f);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  ImageT<float> power(32, 32);
  for (int block = 0; block < 60; ++block) {
    // Three ridge directions in turn over noise, every fourth block noise only.
    for (int i = 0; i < 1024; ++i) power.data()[i] = level(random);
    if (block % 4 != 3) {
      const int dx = block % 3 + 2, dy = 3 - block % 3;
      *power.pixel(16 + dx, 16 + dy) += 40.0f;
      *power.pixel(16 - dx, 16 - dy) += 40.0f;
    }
    const auto estimate = e.estimateBlock(power, 0.5f);

    HistogramT<float> reference;
    reference.setBinCount(e.binCount);
    for (int i = 0; i < 1024; ++i) {
      float theta = e.directionTable.data()[i];
      if (theta < 0.0f) theta += 3.1415925f;
      for (int k = 0; k < e.binCount; ++k)
        if (double(e.binLower[k]) < double(theta) && double(theta) < double(e.binUpper[k])) reference.add(k, power.data()[i]);
    }
    // The bins are summed in another order: equal up to float rounding.
    const float tolerance = 1e-5f * reference.total();
    ASSERT_NEAR(e.angleHistogram.total(), reference.total(), tolerance) << block;
    for (int k = 0; k < e.binCount; ++k)
      ASSERT_NEAR(e.angleHistogram.counts()[k], reference.counts()[k], tolerance) << block << " " << k;
    // selectionTable holds the wedge the estimate used.
    ASSERT_EQ(estimate.period, 32.0f / e.wedgeMeanRadius(power)) << block;
    ASSERT_EQ(estimate.orientation, e.wedgeOrientation(power)) << block;
    ASSERT_EQ(estimate.energy, e.wedgeEnergy(power) / 0.5f) << block;
  }
}

// A 24 x 24 grey grating trunc(128 + 60 cos(2 pi (x cos a + y sin a) / period)),
// equalised, less its mean, windowed, transformed, centred, band-passed,
// raised to the power 1.5 (steps 3.1 - 3.5 of the enhancer's analysis).
void greyGrating(double periodA, double angleDegreesA, ImageT<float>& blockA) {
  const double a = angleDegreesA * M_PI / 180.0;
  blockA.create(24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      *blockA.pixel(x, y) = float(uchar(128 + 60 * std::cos(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / periodA)));
}

void gratingPower(const Enhancer& enhancerA, double periodA, double angleDegreesA, ImageT<float>& powerA) {
  ImageT<float> block;
  greyGrating(periodA, angleDegreesA, block);
  block.equalize();
  const float mean = block.meanInRoi();
  for (int i = 0; i < 576; ++i) block.data()[i] = (block.data()[i] - mean) * enhancerA.spectralWindow.data()[i];
  sgFFTData<float> workspace;
  workspace.allocate(32, 64);
  ImageT<float> spectrum;
  sgFFTData<float>::computeFFT(block, spectrum, -1, workspace);
  sgFFTData<float>::swapQuadrants(spectrum);
  sgFFTData<float>::filterSpectrum(spectrum, enhancerA.radialFilter);
  sgFFTData<float>::powerScale(spectrum, 1.5f);
  sgFFTData<float>::powerSpectrum(powerA, spectrum);
}

// The reference's input: per grating a line "period angle[ radius] | grey pixels".
std::string gratingLines(const std::vector<double>& periodsA, const std::vector<double>& anglesA,
                         const std::string& radiusA) {
  std::ostringstream input;
  for (double period : periodsA)
    for (double angle : anglesA) {
      ImageT<float> grey;
      greyGrating(period, angle, grey);
      input << period << ' ' << angle << radiusA << " |";
      for (int i = 0; i < grey.count(); ++i) input << ' ' << int(grey.data()[i]);
      input << '\n';
    }
  return input.str();
}

float meanPower(const ImageT<float>& powerA) {
  return float(std::accumulate(powerA.data(), powerA.end(), 0.0) / powerA.count());
}

// Per line "period angle | grey grating": a numpy rendering of the same per-block steps
// (equalised, mean removed, tapered, transformed and centred, band-passed, |z|^1.5,
// histogram spike or mean direction, wedge): period, direction, share; then
// the same for a bin tied with the spike (or the same values again).
const char* const gratingReferenceC = R"(
import sys
import numpy as np
F = np.float32
np.seterr(over="ignore")
PI = F(3.1415925)
N = 32
y, x = np.mgrid[-16:16, -16:16]
r = np.sqrt((x * x + y * y).astype(F)) + F(1e-10)
phi = np.arctan2(y.astype(F), x.astype(F))
phi = np.where(phi < 0, phi + PI, phi).astype(F)
s2, c2 = np.sin(F(2) * phi), np.cos(F(2) * phi)
bp = (F(1) / (F(1) + (r / (F(32) / F(3))) ** F(4))) * (F(1) / (F(1) + ((F(32) / F(18)) / r) ** F(4)))
i = np.arange(-12, 12)
v = np.where((-6 < i) & (i < 6), F(1), (F(1) + np.cos(((i - 6).astype(F) * PI / F(6)).astype(F))) / F(2)).astype(F)
win = np.outer(v.astype(np.float64), v.astype(np.float64)).astype(F)
half = F(np.float64(F(1.5707963)) / ((1 - 0.25) * 18))
lo = np.array([F(k * np.float64(F(0.17453292)) - np.float64(half)) for k in range(18)])
hi = (lo + F(2) * half).astype(F)
raw = (np.arctan2(s2, c2) / F(2)).astype(F)
fold = np.where(raw < 0, raw + PI, raw)
def spike(h):
    best, res = -1.0, -1
    for k in range(18):
        if any(h[(k + d) % 18] > h[k] for d in (-2, -1, 1, 2)):
            continue
        if h[k] > best:
            best, res = h[k], k
    return res if res > 0 else -1
def direction(P, m):
    return np.arctan2((s2 * P)[m].sum(), (c2 * P)[m].sum()) / 2 % np.pi
for line in sys.stdin:
    head, grey = line.split("|")
    fields = head.split()
    rmax = F(fields[2]) if len(fields) > 2 else F(8)
    g = np.array(grey.split(), dtype=np.int64).reshape(24, 24)
    cdf = np.cumsum(np.bincount(g.ravel(), minlength=256)).astype(F)
    e = (np.float32(cdf[g] / 576.0) * F(255)).astype(F)
    g = ((e - F(e.astype(np.float64).mean())).astype(F) * win).astype(F)
    pad = np.zeros((32, 32))
    pad[:24, :24] = g
    Z = np.fft.fftshift(np.fft.ifft2(pad) * 1024) * bp
    Z = Z * np.abs(Z) ** 0.5
    P = np.abs(Z) ** 2
    hist = [P[(lo[k] < fold) & (fold < hi[k])].sum() for k in range(18)]
    k = spike(hist)
    # A symmetric pattern can tie two bins: the other one may win in float sums.
    tied = [j for j in range(1, 18) if j != k and k > 0 and abs(hist[j] - hist[k]) <= 1e-6 * hist[k]]
    for choice in [k] + (tied[:1] if tied else [k]):
        t = choice * np.float64(F(0.17453292)) if choice >= 0 else direction(P, np.ones_like(P, dtype=bool))
        alt = t + np.float64(PI) if t < 0 else t - np.float64(PI)
        tol = np.float64(F(0.34906584))
        inside = ((F(t - tol) < raw) & (raw < F(t + tol))) | ((F(alt - tol) < raw) & (raw < F(alt + tol)))
        m = inside & (F(2) < r) & (r < rmax)
        rad = (r * P)[m].sum() / (P[m].sum() + 1e-10)
        rad = min(max(rad, 1.0), float(F(16 * 1.414)))
        print(32 / rad, direction(P, m), (P[m].sum() / 1024) / P.mean(), end=" ")
    print()
)";

// With the radius band 2 < r < 7 of the finger scale analysis, periods
// above about 8 read short in numpy's rendering of the same steps as in
// ours: the power-weighted mean radius of a peak near or below the band's
// lower edge is pulled inside the band, so no block with power in its wedge
// reads 16 (32 / 2) or more.
TEST(BlockEstimates, LongPeriodsReadShortInsideTheRadiusBand) {
  SKIP_WITHOUT_NUMPY();
  const std::vector<double> periods = {10.0, 12.5, 16.0, 20.0}, angles = {0.0, 30.0};
  const std::vector<double> expected =
      toolkit_testing::runPython(gratingReferenceC, gratingLines(periods, angles, " 7"));
  ASSERT_EQ(expected.size(), 6 * periods.size() * angles.size());
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->initOrientationBins(0.25f);
  enhancer->radiusMax = 7.0f;
  std::size_t at = 0;
  for (double period : periods)
    for (double angle : angles) {
      ImageT<float> power;
      gratingPower(*enhancer, period, angle, power);
      const float mean = meanPower(power);
      const float read = enhancer->estimateBlock(power, mean).period;
      const std::string label = "period " + std::to_string(period) + " angle " + std::to_string(angle);
      EXPECT_TRUE(std::fabs(read - expected[at]) < 0.01 || std::fabs(read - expected[at + 3]) < 0.01)
          << label << ": " << read << " vs " << expected[at];
      EXPECT_LT(read, std::min(period, 16.0) - 0.2) << label;
      at += 6;
    }
}

TEST(BlockEstimates, GratingsAgreeWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  const std::vector<double> periods = {5.0, 8.0, 10.0, 12.5}, angles = {0.0, 30.0, 90.0, 135.0};
  const std::vector<double> expected =
      toolkit_testing::runPython(gratingReferenceC, gratingLines(periods, angles, ""));
  ASSERT_EQ(expected.size(), 6 * periods.size() * angles.size());
  auto enhancer = std::make_unique<Enhancer>();
  enhancer->initOrientationBins(0.25f);
  std::size_t at = 0;
  for (double period : periods)
    for (double angle : angles) {
      ImageT<float> power;
      gratingPower(*enhancer, period, angle, power);
      const float mean = meanPower(power);
      const auto estimate = enhancer->estimateBlock(power, mean);
      const std::string label = "period " + std::to_string(period) + " angle " + std::to_string(angle);
      // The reference's estimate, or that of a bin tied with its spike.
      auto matches = [&](std::size_t fromA) {
        const double turn = std::fabs(estimate.orientation - expected[fromA + 1]);
        return std::fabs(estimate.period - expected[fromA]) < 0.01 &&
               std::min(turn, M_PI - turn) * 180.0 / M_PI < 0.1 &&
               std::fabs(estimate.energy - expected[fromA + 2]) <= 1e-3 * expected[fromA + 2];
      };
      EXPECT_TRUE(matches(at) || matches(at + 3))
          << label << ": " << estimate.period << ", " << estimate.orientation << ", " << estimate.energy << " vs "
          << expected[at] << ", " << expected[at + 1] << ", " << expected[at + 2];
      // Short periods lie well inside the pass band: close to the true grating.
      if (period <= 8.0) {
        EXPECT_NEAR(estimate.period, period, 0.5) << label;
        EXPECT_LT(std::min(std::fabs(estimate.orientation * 180 / M_PI - angle),
                           180 - std::fabs(estimate.orientation * 180 / M_PI - angle)), 2.0) << label;
      }
      at += 6;
    }
}

}  // namespace

namespace {

using namespace Nuvx;

// Per line "n": both angular families (tolerance pi/4, then pi/2), 12 sectors each, by rule in double.
const char* const angularReferenceC = R"(
import sys
import numpy as np
for line in sys.stdin:
    n = int(line)
    y, x = np.mgrid[-(n // 2):n - n // 2, -(n // 2):n - n // 2]
    phi = np.arctan2(y, x)
    out = []
    for tol in (np.pi / 4, np.pi / 2):
        for k in range(12):
            d = np.abs(phi - k * np.pi / 12) % np.pi
            d = np.where(d > np.pi / 2, np.pi - d, d)
            out.append(np.where(d < tol, 1 + np.cos(np.pi * d / tol), 0.0))
    print(" ".join(repr(float(v)) for m in out for v in m.ravel()))
)";

TEST(AngularFilters, TablesFollowTheRule) {
  SKIP_WITHOUT_NUMPY();
  const std::vector<double> expected = toolkit_testing::runPython(angularReferenceC, "32\n16\n");
  std::size_t at = 0, off = 0;
  for (int n : {32, 16}) {
    auto enhancer = std::make_unique<TFingerEnhSTFT<uchar>>();
    enhancer->fftSize = n;
    enhancer->initSpectralMaps();
    for (int family = 0; family < 2; ++family) {
      const std::vector<float>& table = enhancer->angularTables[family];
      ASSERT_EQ(table.size(), std::size_t(12 * n * n));
      for (float v : table) {
        ASSERT_LT(at, expected.size());
        if (std::fabs(v - expected[at]) > 6e-7 && off++ < 5) ADD_FAILURE() << at << ": " << v << " vs " << expected[at];
        ++at;
      }
    }
  }
  EXPECT_EQ(at, expected.size());
  EXPECT_EQ(off, 0u);
}

TEST(AngularFilters, ToldFilters) {
  auto enhancer = std::make_unique<TFingerEnhSTFT<uchar>>();
  const TFingerEnhSTFT<uchar>& e = *enhancer;
  ImageT<float> f, same;
  e.angularFilter(0.05f, 0.7853981f, f);
  ASSERT_EQ(f.width(), 32);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(*f.pixel(x, 16), 2.0f) << x;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double phi = std::atan2(double(y - 16), double(x - 16));
      const double d = std::min(std::fabs(std::fmod(std::fabs(phi), M_PI)), M_PI - std::fabs(std::fmod(std::fabs(phi), M_PI)));
      ASSERT_TRUE(d < M_PI / 4 || *f.pixel(x, y) == 0.0f) << x << ", " << y;
    }
  e.angularFilter(3.10f, 0.7853981f, same);
  EXPECT_EQ(std::vector<float>(f.data(), f.end()), std::vector<float>(same.data(), same.end()));
  // Sector 3 (45 degrees) with tolerance pi/2: 2 on its axis, 1 at 45 degrees off it.
  e.angularFilter(0.7853981f, 1.5707963f, f);
  EXPECT_FLOAT_EQ(*f.pixel(20, 20), 2.0f);
  EXPECT_NEAR(*f.pixel(20, 16), 1.0f, 1e-6f);
  // Tolerance pi: 1 inside the ring 2 .. 8, 0 elsewhere; the centre is 0.
  e.angularBandFilter(1.0f, 3.1415925f, 2.0f, 8.0f, f);
  for (int i = 0; i < 1024; ++i) {
    const float r = e.radiusTable.data()[i];
    ASSERT_EQ(f.data()[i], r > 2.0f && r < 8.0f ? 1.0f : 0.0f) << i;
  }
  e.angularBandFilter(0.0f, 0.7853981f, 2.0f, 8.0f, f);
  EXPECT_EQ(*f.pixel(16, 16), 0.0f);
  EXPECT_EQ(*f.pixel(20, 16), 2.0f);
  // Angles outside [0, pi) wrap: -pi/6 is sector 10 (150 degrees), as is 5 pi/6.
  e.angularFilter(-0.5235988f, 0.7853981f, f);
  e.angularFilter(2.6179938f, 0.7853981f, same);
  EXPECT_EQ(std::vector<float>(f.data(), f.end()), std::vector<float>(same.data(), same.end()));
}

}  // namespace
