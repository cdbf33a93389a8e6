/*
 * Estimates direction, period and energy share of image blocks from their power spectra, and
 * supplies the angular filters and pixel masks that go with them. initSpectralMaps prepares tables
 * for one transform size. estimateBlock then turns a power spectrum into a histogram of
 * directions, picks a spike and measures the wedge of samples around it. estimateSecond goes on
 * from the spike detector and selection table left by that call, so it must follow it directly
 * with the same spectrum. This shared state means one object can work on only one block at a time.
 * Once the maps are filled, resolveOrientationCandidates settles which candidate comes first.
 */
#include "imaging-toolkit/FingerEnhSTFT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "imaging-toolkit/BlockMaps.h"

namespace Nuvx {

namespace {

constexpr float piC = 3.1415925f;
constexpr float halfPiC = 1.5707963f;
constexpr float binStepC = 0.17453292f;  // pi / 18
constexpr int binsC = 18;
constexpr int sectorsC = 12;
constexpr float sectorStepC = 0.26179937f;  // pi / 12
// The two tolerances with a ready-made angular table, pi / 4 and pi / 2; the index is the family
// number in angularTables.
constexpr float toleranceC[2] = {0.7853981f, 1.5707963f};

// Every pixel of an N x N table from fA(x, y), rows outer.
template <class F>
void fillTable(ImageT<float>& tableA, int nA, F fA) {
  tableA.resize(nA, nA);
  float* out = tableA.data();
  // Coordinates are centred, so frequency 0 sits at index n / 2 on both axes: n = 8 runs from -4
  // to 3, n = 5 from -2 to 2.
  for (int y = -(nA / 2); y < nA - nA / 2; ++y)
    for (int x = -(nA / 2); x < nA - nA / 2; ++x) *out++ = fA(x, y);
}

// The sum of values at the indices, in four interleaved partial sums.
float gatheredSum(const float* valuesA, const int* indicesA, std::size_t countA) {
  // Float addition depends on its order, so another number of partial sums would change the last
  // digits of the histogram.
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  std::size_t j = 0;
  for (; j + 4 <= countA; j += 4) {
    s0 += valuesA[indicesA[j]];
    s1 += valuesA[indicesA[j + 1]];
    s2 += valuesA[indicesA[j + 2]];
    s3 += valuesA[indicesA[j + 3]];
  }
  for (; j < countA; ++j) s0 += valuesA[indicesA[j]];
  return (s0 + s1) + (s2 + s3);
}

}  // namespace

// Gives 2 * (a + b) samples: 1 in the middle, falling along a cosine over the outer b. With a = 4
// and b = 2, i = 4 gives 1 and i = 5 gives 0.5. An empty length frees the vector.
void makeTaperWindow(ImageT<float>& vectorA, int aA, int bA) {
  const int n = 2 * (aA + bA);
  if (n <= 0) {
    vectorA.freeBuffer();
    return;
  }
  vectorA.resize(1, n);
  for (int i = -(aA + bA); i < aA + bA; ++i) {
    float v = 1.0f;
    // Without a taper (b = 0) the window stays 1 throughout, which also avoids the division by
    // zero.
    if (bA > 0 && !(-aA < i && i < aA)) v = (1.0f + std::cos(float(i - aA) * piC / float(bA))) / 2.0f;
    vectorA.data()[i + aA + bA] = v;
  }
}

// The tables are built from the default settings. After a change of fftSize, blockSize, overlap or
// the period limits, initSpectralMaps has to run again.
template <class T>
TFingerEnhSTFT<T>::TFingerEnhSTFT() {
  initSpectralMaps();
}

template <class T>
TFingerEnhSTFT<T>::~TFingerEnhSTFT() {
  delete[] binLower;
  delete[] binUpper;
}

template <class T>
void TFingerEnhSTFT<T>::initSpectralMaps() {
  const int n = std::max(fftSize, 0);
  if (n == 0) {
    for (ImageT<float>* table :
         {&radiusTable, &angleTable, &sin2Table, &cos2Table, &radialFilter, &selectionTable, &directionTable})
      table->freeBuffer();
  } else {
    // A pattern of period p peaks at radius n / p, so the shortest period sets the upper limit:
    // for n = 64, period 8 lies at radius 8.
    const float high = float(n) / float(minPeriod), low = float(n) / float(maxPeriod);
    // The tiny offset keeps the centre's radius above 0, as low / r divides by it.
    auto radius = [](int xA, int yA) { return std::sqrt(float(xA * xA + yA * yA)) + 1e-10f; };
    auto angle = [](int xA, int yA) {
      const float phi = std::atan2(float(yA), float(xA));
      // Opposite samples stand for the same direction, so angles are folded into 0 .. pi.
      return phi < 0.0f ? phi + piC : phi;
    };
    fillTable(radiusTable, n, radius);
    fillTable(angleTable, n, angle);
    // Doubling the angle gives theta and theta + pi the same sine and cosine, so directions can be
    // averaged as vectors.
    fillTable(sin2Table, n, [&](int xA, int yA) { return std::sin(2.0f * angle(xA, yA)); });
    fillTable(cos2Table, n, [&](int xA, int yA) { return std::cos(2.0f * angle(xA, yA)); });
    fillTable(radialFilter, n, [&](int xA, int yA) {
      const float r = radius(xA, yA);
      // A smooth band-pass: a low-pass that is 0.5 at radius high times a high-pass that is 0.5 at
      // radius low. The centre comes out as practically 0.
      const float outer = std::pow(r / high, 4.0f), inner = std::pow(low / r, 4.0f);
      return (1.0f / (1.0f + outer)) * (1.0f / (1.0f + inner));
    });
    selectionTable.resize(n, n);
    directionTable.resize(n, n);
    // Both caches hold sample indices of the old tables. The wedge key contains no table size, so
    // stale entries would still match.
    sampleBinKeyM.clear();
    wedgeCacheM.clear();
    for (int i = 0; i < directionTable.count(); ++i)
      directionTable.data()[i] = std::atan2(sin2Table.data()[i], cos2Table.data()[i]) / 2.0f;
  }
  // Angular filter families for N x N, by rule in double, rounded to float.
  constexpr double pi = std::numbers::pi;
  // Each family holds 12 blocks of n * n floats one after the other, one per sector of 15 degrees;
  // angularTable relies on this layout.
  for (int family = 0; family < 2; ++family) {
    std::vector<float>& table = angularTables[family];
    table.assign(std::size_t(sectorsC) * std::size_t(n) * std::size_t(n), 0.0f);
    const double tol = family == 0 ? pi / 4 : pi / 2;
    float* out = table.data();
    for (int k = 0; k < sectorsC; ++k)
      for (int y = -(n / 2); y < n - n / 2; ++y)
        for (int x = -(n / 2); x < n - n / 2; ++x) {
          // The distance between directions wraps at pi and is at most pi / 2: 170 degrees from
          // sector 0 counts as 10. The weight falls from 2 on the axis to 0 at the tolerance; in
          // the pi / 4 family, 22.5 degrees gives 1.
          double d = std::fmod(std::fabs(std::atan2(double(y), double(x)) - k * pi / sectorsC), pi);
          if (d > pi / 2) d = pi - d;
          *out++ = d < tol ? float(1.0 + std::cos(pi * d / tol)) : 0.0f;
        }
  }
  // For an even blockSize the window measures blockSize + 2 * overlap, the same extent the
  // synthesis windows have.
  makeAnalysisWindow(spectralWindow, blockSize / 2, overlap);
}

template <class T>
void TFingerEnhSTFT<T>::makeAnalysisWindow(ImageT<float>& windowA, int aA, int bA) {
  ImageT<float> v;
  makeTaperWindow(v, aA, bA);
  const int n = v.count();
  if (n == 0) {
    windowA.freeBuffer();
    return;
  }
  windowA.resize(n, n);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) *windowA.pixel(k, j) = float(double(v.data()[j]) * double(v.data()[k]));
}

// Bins sit 10 degrees apart whatever the overlap, which only widens them: at 0 each is 10 degrees
// wide, at 0.5 it is 20, so neighbours share samples.
template <class T>
void TFingerEnhSTFT<T>::initOrientationBins(float overlapA) {
  binOverlap = std::clamp(overlapA, 0.0f, 0.5f);
  binCount = binsC;
  // The object owns both arrays; the old ones are released here because this may run more than
  // once.
  delete[] binLower;
  delete[] binUpper;
  binLower = new float[binsC];
  binUpper = new float[binsC];
  angleHistogram.setBinCount(binsC);
  const float half = float(double(halfPiC) / ((1.0 - double(binOverlap)) * binsC));
  const float width = 2.0f * half;
  for (int k = 0; k < binsC; ++k) {
    // Bin k is centred on k * 10 degrees, so bin 0 reaches below 0. estimateBlock relies on this
    // when it turns a spike index into an angle.
    binLower[k] = float(double(k) * double(binStepC) - double(half));
    binUpper[k] = binLower[k] + width;
  }
}

template <class T>
bool TFingerEnhSTFT<T>::fitsTables(const ImageT<float>& powerA) const {
  return powerA.data() != nullptr && powerA.width() == radiusTable.width() && powerA.height() == radiusTable.height();
}

template <class T>
void TFingerEnhSTFT<T>::refreshSampleBins() {
  const int n = directionTable.count();
  // Everything the pairing depends on apart from the table contents; initSpectralMaps clears the
  // key when those change. An equal key means that the lists below are still valid.
  std::vector<float> key;
  key.reserve(std::size_t(2 * std::max(binCount, 0) + 2));
  key.push_back(float(binCount));
  key.push_back(float(n));
  for (int k = 0; k < binCount; ++k) key.push_back(binLower[k]), key.push_back(binUpper[k]);
  if (key == sampleBinKeyM) return;
  sampleBinKeyM = std::move(key);
  sampleOfPairM.clear();
  binOfPairM.clear();
  for (int i = 0; i < n; ++i) {
    float theta = directionTable.data()[i];
    if (theta < 0.0f) theta += piC;
    for (int k = 0; k < binCount; ++k)
      if (double(binLower[k]) < double(theta) && double(theta) < double(binUpper[k])) {
        sampleOfPairM.push_back(i);
        binOfPairM.push_back(k);
      }
  }
  // The same pairs by bin, samples ascending within a bin.
  std::vector<std::size_t> order(sampleOfPairM.size());
  for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t aA, std::size_t bA) { return binOfPairM[aA] < binOfPairM[bA]; });
  sampleByBinM.resize(order.size());
  binStartM.assign(std::size_t(std::max(binCount, 0)) + 1, 0);
  // Counts are stored one place further on, so the running sum below turns them into start
  // positions: bins with 3, 0 and 2 samples give 0, 3, 3, 5, and bin k occupies start[k] up to
  // start[k + 1].
  for (std::size_t j = 0; j < order.size(); ++j) {
    sampleByBinM[j] = sampleOfPairM[order[j]];
    ++binStartM[std::size_t(binOfPairM[order[j]]) + 1];
  }
  for (std::size_t k = 1; k < binStartM.size(); ++k) binStartM[k] += binStartM[k - 1];
}

template <class T>
void TFingerEnhSTFT<T>::accumulateOrientationHistogram(const ImageT<float>& powerA) {
  // Cleared before the size check, so an unfitting spectrum leaves an empty histogram and not the
  // previous block's.
  angleHistogram.clear();
  if (!fitsTables(powerA)) return;
  // Each sample's bins depend only on the tables and the bins: found once.
  refreshSampleBins();
  const float* power = powerA.data();
  const std::size_t pairs = sampleOfPairM.size();
  // The histogram was set up for another number of bins, so a complete array of weights would not
  // match it; the pairs are added one by one.
  if (angleHistogram.binCount() != binCount) {
    for (std::size_t j = 0; j < pairs; ++j) angleHistogram.add(binOfPairM[j], power[sampleOfPairM[j]]);
    return;
  }
  // Each bin's sum over its samples, the total as the sum of the bins.
  std::vector<float> counts(std::size_t(binCount), 0.0f);
  // A sample lying in two bins counts twice here, which keeps the total equal to the sum of the
  // bins.
  float total = 0.0f;
  for (int k = 0; k < binCount; ++k) {
    const std::size_t begin = binStartM[std::size_t(k)], end = binStartM[std::size_t(k) + 1];
    counts[std::size_t(k)] = gatheredSum(power, sampleByBinM.data() + begin, end - begin);
    total += counts[std::size_t(k)];
  }
  angleHistogram.setWeights(counts.data(), total);
}

// Averages directions as vectors of the doubled angle, weighted by power, then halves the result.
// Equal power at 10 and 170 degrees gives 0, where a plain mean would give 90. Without power the
// result is 0.
template <class T>
float TFingerEnhSTFT<T>::weightedDirection(const ImageT<float>& powerA, bool wedgeOnlyA) const {
  float s = 0.0f, c = 0.0f;
  if (fitsTables(powerA))
    for (int i = 0; i < powerA.count(); ++i) {
      if (wedgeOnlyA && !(selectionTable.data()[i] > 0.0f)) continue;
      s += sin2Table.data()[i] * powerA.data()[i];
      c += cos2Table.data()[i] * powerA.data()[i];
    }
  const float theta = std::atan2(s, c) / 2.0f;
  return theta < 0.0f ? theta + piC : theta;
}

template <class T>
float TFingerEnhSTFT<T>::meanOrientation(const ImageT<float>& powerA) const {
  return weightedDirection(powerA, false);
}

template <class T>
void TFingerEnhSTFT<T>::makeWedgeMask(float toleranceA, float targetA, float minRadiusA, float maxRadiusA) {
  const double t = targetA, tol = toleranceA;
  // directionTable runs from -pi / 2 to pi / 2 while targets can reach pi, so the wedge is tested
  // at its equivalent half a turn away as well: a target of 170 degrees also takes samples near
  // -10.
  const double alt = targetA < 0.0f ? t + double(piC) : t - double(piC);
  const float lo = float(t - tol), hi = float(t + tol), altLo = float(alt - tol), altHi = float(alt + tol);
  for (int i = 0; i < selectionTable.count(); ++i) {
    const float theta = directionTable.data()[i];
    const bool inWedge = (lo < theta && theta < hi) || (altLo < theta && theta < altHi);
    const float r = radiusTable.data()[i];
    selectionTable.data()[i] = inWedge && minRadiusA < r && r < maxRadiusA ? 2.0f : 0.0f;
  }
}

// The returned reference points into the cache and holds only until the next call, which may clear
// or move the entries. On a hit the selection table is restored too, because estimateSecond reads
// it afterwards.
template <class T>
const std::vector<int>& TFingerEnhSTFT<T>::wedgeSamples(float toleranceA, float targetA, float minRadiusA,
                                                        float maxRadiusA) {
  const std::array<float, 4> key{toleranceA, targetA, minRadiusA, maxRadiusA};
  // Keys are compared bit by bit: a NaN finds itself again, while 0 and -0 count as different.
  for (const WedgeEntry& entry : wedgeCacheM)
    if (std::memcmp(entry.key.data(), key.data(), sizeof key) == 0) {
      std::fill(selectionTable.data(), selectionTable.end(), 0.0f);
      for (int i : entry.samples) selectionTable.data()[i] = 2.0f;
      return entry.samples;
    }
  makeWedgeMask(toleranceA, targetA, minRadiusA, maxRadiusA);
  // Targets off the histogram bins rarely recur: the cache stays small.
  if (wedgeCacheM.size() >= 64) wedgeCacheM.clear();
  WedgeEntry& entry = wedgeCacheM.emplace_back();
  entry.key = key;
  for (int i = 0; i < selectionTable.count(); ++i)
    if (selectionTable.data()[i] > 0.0f) entry.samples.push_back(i);
  return entry.samples;
}

template <class T>
float TFingerEnhSTFT<T>::wedgeMeanRadius(const ImageT<float>& powerA) const {
  float weighted = 0.0f, total = 0.0f;
  if (fitsTables(powerA))
    for (int i = 0; i < powerA.count(); ++i)
      if (selectionTable.data()[i] > 0.0f) {
        weighted += radiusTable.data()[i] * powerA.data()[i];
        total += powerA.data()[i];
      }
  // The small term avoids 0 / 0. An empty wedge gives radius 0, which is raised to 1, so the
  // period derived from it is fftSize.
  const float r = weighted / float(double(total) + 1e-10);
  // About half the diagonal of the table: 32 * 1.414 = 45.2 for n = 64.
  const float cap = float(radiusTable.width() / 2) * 1.414f;
  return r > cap ? cap : r < 1.0f ? 1.0f : r;
}

template <class T>
float TFingerEnhSTFT<T>::wedgeOrientation(const ImageT<float>& powerA) const {
  return weightedDirection(powerA, true);
}

template <class T>
float TFingerEnhSTFT<T>::wedgeEnergy(const ImageT<float>& powerA) const {
  if (!fitsTables(powerA)) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < powerA.count(); ++i)
    if (selectionTable.data()[i] > 0.0f) sum += powerA.data()[i];
  // Divided by the size of the whole table, not of the wedge, so that it can be set against the
  // mean power of the block.
  return sum / float(unsigned(powerA.count()));
}

template <class T>
typename TFingerEnhSTFT<T>::BlockEstimate TFingerEnhSTFT<T>::wedgeEstimate(const ImageT<float>& powerA,
                                                                           float meanPowerA, float targetA) {
  BlockEstimate estimate{};
  // The fast path below indexes the power without checks, so an unfitting spectrum takes the
  // guarded methods. They then yield period fftSize, orientation 0 and energy 0.
  if (!fitsTables(powerA) || selectionTable.count() != powerA.count()) {
    makeWedgeMask(0.34906584f, targetA, radiusMin, radiusMax);
    estimate.period = float(fftSize) / wedgeMeanRadius(powerA);
    estimate.orientation = wedgeOrientation(powerA);
    estimate.energy = meanPowerA > 0.0f ? wedgeEnergy(powerA) / meanPowerA : 0.0f;
    return estimate;
  }
  // wedgeMeanRadius, wedgeOrientation and wedgeEnergy in one pass over the
  // wedge's samples, each sum in the same order.
  float weighted = 0.0f, total = 0.0f, s = 0.0f, c = 0.0f;
  // About 20 degrees to either side of the target, within the radius limits.
  for (int i : wedgeSamples(0.34906584f, targetA, radiusMin, radiusMax)) {
    const float p = powerA.data()[i];
    weighted += radiusTable.data()[i] * p;
    total += p;
    s += sin2Table.data()[i] * p;
    c += cos2Table.data()[i] * p;
  }
  const float r = weighted / float(double(total) + 1e-10);
  const float cap = float(radiusTable.width() / 2) * 1.414f;
  estimate.period = float(fftSize) / (r > cap ? cap : r < 1.0f ? 1.0f : r);
  const float theta = std::atan2(s, c) / 2.0f;
  estimate.orientation = theta < 0.0f ? theta + piC : theta;
  const float energy = total / float(unsigned(powerA.count()));
  estimate.energy = meanPowerA > 0.0f ? energy / meanPowerA : 0.0f;
  return estimate;
}

template <class T>
typename TFingerEnhSTFT<T>::BlockEstimate TFingerEnhSTFT<T>::estimateBlock(const ImageT<float>& powerA,
                                                                           float meanPowerA) {
  // The constructor does not set up the bins; the first block does.
  if (binCount != binsC) initOrientationBins(binOverlap);
  accumulateOrientationHistogram(powerA);
  // The detector gets the address of the member histogram, and estimateSecond keeps asking it for
  // further spikes.
  spikeDetector.setHistogram(&angleHistogram);
  int spike = 0;
  // A spike at bin 4 means 40 degrees. A negative result means no spike, and the mean direction of
  // the whole spectrum is used.
  float target = float(spikeDetector.nextSpike(spike)) * binStepC;
  if (target < 0.0f) target = meanOrientation(powerA);
  return wedgeEstimate(powerA, meanPowerA, target);
}

template <class T>
typename TFingerEnhSTFT<T>::BlockEstimate TFingerEnhSTFT<T>::estimateSecond(const ImageT<float>& powerA,
                                                                            float meanPowerA) {
  int spike = 0;
  float target = float(spikeDetector.nextSpike(spike)) * binStepC;
  if (target < 0.0f) {
    // The power outside the first candidate's wedge.
    ImageT<float> residual(powerA.width(), powerA.height());
    // Reads the selection of the first wedge, so it has to happen before wedgeEstimate below
    // overwrites that table.
    for (int i = 0; i < residual.count(); ++i)
      residual.data()[i] = i < selectionTable.count() && selectionTable.data()[i] != 0.0f ? 0.0f : powerA.data()[i];
    target = meanOrientation(residual);
  }
  return wedgeEstimate(powerA, meanPowerA, target);
}

template <class T>
const float* TFingerEnhSTFT<T>::angularTable(float thetaA, float toleranceA) const {
  const double tol = toleranceA;
  // The comparison is exact: a tolerance even slightly off gets no table, and the filters then
  // pass all directions.
  const int family = tol == double(toleranceC[0]) ? 0 : tol == double(toleranceC[1]) ? 1 : -1;
  if (family < 0) return nullptr;
  // Sector of the direction; any angle (also a negative one) wraps into 0 .. 11.
  double q = std::fmod((double(thetaA) + 0.13089968) / double(sectorStepC), double(sectorsC));
  // The half sector of 7.5 degrees added above makes this round to the nearest one: 40 degrees
  // gives 3.17 and sector 3 (45 degrees), while 175 gives 12.17, wraps to 0.17 and lands in sector
  // 0.
  if (q < 0.0) q += sectorsC;
  // NaN, or a q that rounding has lifted to exactly 12, falls back to sector 0 instead of indexing
  // past the table.
  const int k = q >= 0.0 && q < sectorsC ? int(q) : 0;
  const std::size_t n = std::size_t(radiusTable.count());
  const std::vector<float>& table = angularTables[family];
  return table.size() == sectorsC * n ? table.data() + std::size_t(k) * n : nullptr;
}

// Passes only radii strictly between the limits, weighted by direction.
template <class T>
void TFingerEnhSTFT<T>::angularBandFilter(float thetaA, float toleranceA, float minRadiusA, float maxRadiusA,
                                          ImageT<float>& filterA) const {
  filterA.resize(radiusTable.width(), radiusTable.height());
  const float* sector = angularTable(thetaA, toleranceA);
  for (int i = 0; i < filterA.count() && i < radiusTable.count(); ++i) {
    const float r = radiusTable.data()[i];
    filterA.data()[i] = minRadiusA < r && r < maxRadiusA ? (sector != nullptr ? sector[i] : 1.0f) : 0.0f;
  }
}

// Has no radius limits, so the centre and the corners of the spectrum pass by direction alone.
template <class T>
void TFingerEnhSTFT<T>::angularFilter(float thetaA, float toleranceA, ImageT<float>& filterA) const {
  filterA.resize(radiusTable.width(), radiusTable.height());
  const float* sector = angularTable(thetaA, toleranceA);
  for (int i = 0; i < filterA.count() && i < radiusTable.count(); ++i)
    filterA.data()[i] = sector != nullptr ? sector[i] : 1.0f;
}

// Swaps a block's two candidates, with their periods and energies, when the second agrees better
// with the surrounding first orientations. Nothing happens unless all six maps have the same size.
template <class T>
void TFingerEnhSTFT<T>::resolveOrientationCandidates(ImageT<float>& orientation1A, ImageT<float>& orientation2A,
                                                     ImageT<float>& period1A, ImageT<float>& period2A,
                                                     ImageT<float>& energy1A, ImageT<float>& energy2A) {
  const int w = orientation1A.width(), h = orientation1A.height();
  for (const ImageT<float>* map : {&orientation2A, &period1A, &period2A, &energy1A, &energy2A})
    if (!map->sameSize(orientation1A)) return;
  if (orientation1A.data() == nullptr) return;
  // The neighbourhood reaches three block sizes to each side: blockSize 16 and step 8 give k = 6
  // and 13 x 13 blocks.
  const int k = std::max(3 * blockSize / std::max(step, 1), 0), d = 2 * k + 1;
  const float n = float(d * d);
  orientation1A.resetRoi();
  ImageT<float> o(w + 2 * k, h + 2 * k);
  o.setRoi(k, k, w + k - 1, h + k - 1);
  orientation1A.copyRoiInto(o);
  // The mirrored border lets blocks at the edge use a full neighbourhood without bounds checks.
  mirrorOutsideRoi(o);

  auto visit = [&](int xA, int yA) {
    // Energy 0 means that there is no second candidate to weigh.
    if (*energy2A.pixelAddress(xA, yA) == 0.0f) return;
    float& first = *o.pixelAddress(xA + k, yA + k);
    float& second = *orientation2A.pixelAddress(xA, yA);
    const float kept = first, other = second;
    float agreeFirst = 0.0f, agreeSecond = 0.0f;
    for (int v = 0; v < d; ++v)
      for (int u = 0; u < d; ++u) {
        const float value = *o.pixelAddress(xA + u, yA + v);
        // The cosine's magnitude is 1 for equal or opposite directions and 0 at right angles, so a
        // difference of pi does no harm.
        agreeFirst += std::fabs(std::cos(value - kept));
        agreeSecond += std::fabs(std::cos(value - other));
      }
    // On a tie, or with NaN, the present order stays.
    if (!(agreeSecond / n > agreeFirst / n)) return;
    second = kept;
    // Written into the working copy, so blocks visited later already see this decision.
    first = other;
    std::swap(*period1A.pixelAddress(xA, yA), *period2A.pixelAddress(xA, yA));
    std::swap(*energy1A.pixelAddress(xA, yA), *energy2A.pixelAddress(xA, yA));
  };
  // Four sweeps, one from each corner, let decisions spread in all directions rather than only
  // down and to the right.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) visit(x, y);
  for (int y = 0; y < h; ++y)
    for (int x = w - 1; x >= 0; --x) visit(x, y);
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) visit(x, y);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) visit(x, y);
  o.copyRoiInto(orientation1A);
}

template <class T>
void TFingerEnhSTFT<T>::refineBlockMask(ImageT<uchar>& maskA, const ImageT<float>& energyA,
                                        const ImageT<float>& coherenceA) const {
  maskByThresholds(maskA, energyA, energyThreshold, coherenceThreshold, coherenceA);
}

namespace {

// Sets pixels x0 .. x1 - 1, y0 .. y1 - 1 (cut to the image) to the value.
void paintTile(ImageT<uchar>& maskA, int x0A, int y0A, int x1A, int y1A, uchar valueA) {
  x0A = std::max(x0A, 0);
  y0A = std::max(y0A, 0);
  x1A = std::min(x1A, maskA.width());
  y1A = std::min(y1A, maskA.height());
  for (int y = y0A; y < y1A; ++y)
    if (x0A < x1A) std::fill(maskA.pixelAddress(x0A, y), maskA.pixelAddress(x1A, y), valueA);
}

// An index past the end of the flags counts as background.
uchar flagAt(const ImageT<uchar>& flagsA, int indexA) {
  return indexA < flagsA.count() && flagsA.data()[indexA] != 0 ? uchar(255) : uchar(0);
}

}  // namespace

template <class T>
void TFingerEnhSTFT<T>::paintBlockMask(ImageT<uchar>& pixelMaskA, const ImageT<float>& gridA,
                                       const ImageT<uchar>& flagsA) const {
  if (pixelMaskA.data() == nullptr) return;
  const int bw = gridA.width(), bh = gridA.height(), s = blockSize, t = std::max(step, 1);
  // Tiles start overlap inside the window's corner, which is where the block's core begins.
  const int left = pixelMaskA.roiX0() + overlap, top = pixelMaskA.roiY0() + overlap;
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i) {
      const int x = left + i * t, y = top + j * t;
      // Inner tiles are only step wide so that neighbours do not overwrite each other, while the
      // last column and row get the full block: step 8, blockSize 16 and 3 columns paint 8 + 8 +
      // 16 pixels.
      paintTile(pixelMaskA, x, y, x + (i == bw - 1 ? s : t), y + (j == bh - 1 ? s : t), flagAt(flagsA, j * bw + i));
    }
}

// Matches the synthesis grid that starts at (0, 0): the ROI is ignored and tiles lie blockSize
// apart, so the last ones need no special width.
template <class T>
void TFingerEnhSTFT<T>::paintBlockMaskFromOrigin(const ImageT<float>& gridA, const ImageT<uchar>& flagsA,
                                                 ImageT<uchar>& pixelMaskA) const {
  if (pixelMaskA.data() == nullptr) return;
  const int bw = gridA.width(), bh = gridA.height(), s = blockSize;
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i) {
      const int x = overlap + i * s, y = overlap + j * s;
      paintTile(pixelMaskA, x, y, x + s, y + s, flagAt(flagsA, j * bw + i));
    }
}

// Covers the members defined in this file; the synthesis passes have their bodies elsewhere and
// are instantiated there.
template class TFingerEnhSTFT<uchar>;

}  // namespace Nuvx
