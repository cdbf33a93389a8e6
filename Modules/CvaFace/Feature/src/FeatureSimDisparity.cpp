/*
 * Estimates the shift between two jets from their phase differences and scores how well the jets
 * agree once that shift is accounted for. A shift D changes the phase of a component with wave
 * vector k by about k . D, so a least-squares fit over the components, weighted by their magnitude
 * products, yields D. The wave vectors are rebuilt whenever a count changes and must match
 * nMagnitudesM in number and order. The last shift found is kept in displacementM as a by-product
 * of the call.
 */
#include "Feature/FeatureSimDisparity.h"

#include "core/IniFile.h"
#include "core/Notification.h"

#include <cmath>

namespace kqfea {

namespace {

constexpr double piC = 3.141592653589793;
constexpr double twoPiC = 6.283185307179586;
// Magnitude products up to this size are left out of the fit and the score; their phases carry
// little information.
constexpr float weakProductC = 0.00001f;
// Determinants of the 2 x 2 system up to this size count as unsolvable.
constexpr float singularC = 0.00001f;

}  // namespace

// Shifts dA by whole turns into [centreA - pi, centreA + pi), up to float rounding: 6.0 around
// centre 0 becomes about -0.283. Non-finite input is returned unchanged.
float unwrapPhase(float dA, float centreA) {
  if (!std::isfinite(dA) || !std::isfinite(centreA)) return dA;
  // Far-off values are first brought near the centre in one step: adding
  // 2 pi to a large float may not change it at all.
  if (std::fabs(double(dA) - centreA) > 64.0 * twoPiC)
    dA = float(centreA + std::remainder(double(dA) - centreA, twoPiC));
  // After the step above at most about 64 turns remain, so the cap of 128 merely guarantees that
  // the loops end.
  for (int turn = 0; dA < centreA - piC && turn < 128; ++turn) dA = float(dA + twoPiC);
  for (int turn = 0; dA >= centreA + piC && turn < 128; ++turn) dA = float(dA - twoPiC);
  return dA;
}

// Entry f * nOrientationsA + o matches the order of the magnitudes in a jet. Angles cover half a
// circle. With 8 orientations, kMaxA 1.5 and factorA 0.5, level 1 and orientation 4 give length
// 0.75 at 90 degrees, about (0, 0.75). Counts of zero or less give an empty list.
std::vector<wtimg::Point2DT<double>> disparityWaveVectors(int nOrientationsA, int nFrequenciesA, double kMaxA,
                                                          double factorA) {
  std::vector<wtimg::Point2DT<double>> vectors;
  if (nOrientationsA <= 0 || nFrequenciesA <= 0) return vectors;
  vectors.reserve(std::size_t(nOrientationsA) * std::size_t(nFrequenciesA));
  for (int f = 0; f < nFrequenciesA; ++f) {
    const double length = std::pow(factorA, f) * kMaxA;
    for (int o = 0; o < nOrientationsA; ++o) {
      const double angle = o * piC / nOrientationsA;
      vectors.emplace_back(length * std::cos(angle), length * std::sin(angle));
    }
  }
  return vectors;
}

PhaseDisparitySim::PhaseDisparitySim(const char* headerA, int nOrientationsA, int nFrequenciesA, int featureTypeA,
                                     float relevanceRadiusA, int focusA, float kMaxA, float factorA)
    : relevanceRadiusM(relevanceRadiusA), focusM(focusA), factorM(factorA), kMaxM(kMaxA) {
  // Bad settings are only reported; construction goes on.
  if (featureTypeA != 1) kqntc::error << headerA << "\n featureType must be absPhase" << kqntc::notify;
  if (relevanceRadiusA == 0.0f && focusA == 0)
    kqntc::error << headerA << "\n relevanceRadiusM and focusM are 0" << kqntc::notify;
  nOrientationsM = nOrientationsA;
  nFrequenciesM = nFrequenciesA;
  featureTypeM = featureTypeA;
  // Within a constructor the derived part does not exist yet, so no override could run. The
  // derived class allocates its own arrays in its own constructor.
  PhaseDisparitySim::countsChanged();
}

void PhaseDisparitySim::countsChanged() {
  nMagnitudesM = nOrientationsM * nFrequenciesM;
  waveVectorsM = disparityWaveVectors(nOrientationsM, nFrequenciesM, kMaxM, factorM);
}

void PhaseDisparitySim::setNOrientations(int nA) {
  nOrientationsM = nA;
  // This call is virtual: an override also resizes its work arrays, which would otherwise be too
  // short for the new counts.
  countsChanged();
}

void PhaseDisparitySim::setNFrequencies(int nA) {
  nFrequenciesM = nA;
  countsChanged();
}

FeatureSimDisparity::FeatureSimDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA,
                                         float relevanceRadiusA, int focusA, float kMaxA, float factorA)
    : PhaseDisparitySim("FeatureSimDisparity::FeatureSimDisparity(...)", nOrientationsA, nFrequenciesA, featureTypeA,
                        relevanceRadiusA, focusA, kMaxA, factorA) {
  allocateWork();
}

void FeatureSimDisparity::countsChanged() {
  PhaseDisparitySim::countsChanged();
  allocateWork();
}

// A negative count gives empty arrays instead of a huge size after conversion to unsigned.
void FeatureSimDisparity::allocateWork() {
  const std::size_t n = nMagnitudesM > 0 ? std::size_t(nMagnitudesM) : 0;
  productsM.reset(new float[n]());
  phaseDiffsM.reset(new float[n]());
}

void FeatureSimDisparity::init(kqutl::IniFile) {
  kqntc::error << "FeatureSimDisparity::init(...):: sorry, not implemented!!" << kqntc::notify;
}

KQdouble FeatureSimDisparity::calculateSim(const float* firstA, const float* secondA) {
  return checkedSim("KQdouble FeatureSimDisparity::calculateSim(...),\n", configured(), firstA, secondA);
}

// Solves for the shift coarse to fine, then scores all components against the final shift in a
// second pass. The first pass stores each product and unwrapped phase difference for that purpose.
// The early return leaves displacementM at its previous value.
KQdouble FeatureSimDisparity::calculateSimWithoutCheck(const float* firstA, const float* secondA) {
  const int n = nMagnitudesM;
  // Negative counts whose product is positive have no wave vectors.
  if (n <= 0 || waveVectorsM.size() != std::size_t(n)) return 0.0;
  float dx = 0.0f, dy = 0.0f;
  float gxx = 0.0f, gxy = 0.0f, gyy = 0.0f, px = 0.0f, py = 0.0f, n1 = 0.0f, n2 = 0.0f;
  // Lowest frequency first; the sums run on over the levels, so each update
  // uses every level seen so far.
  for (int i = n - 1; i >= 0; --i) {
    const float kx = float(waveVectorsM[i].x), ky = float(waveVectorsM[i].y);
    const float m = firstA[i] * secondA[i];
    if (std::fabs(m) <= weakProductC) {
      productsM[i] = 0.0f;
      phaseDiffsM[i] = 0.0f;
    } else {
      productsM[i] = m;
      n1 += firstA[i] * firstA[i];
      n2 += secondA[i] * secondA[i];
      // The shift found so far predicts this phase difference, which settles the number of whole
      // turns. On the first level the prediction is 0, so shifts beyond half a wavelength there
      // are ambiguous.
      const float d = unwrapPhase(firstA[n + i] - secondA[n + i], kx * dx + ky * dy);
      phaseDiffsM[i] = d;
      px += d * m * kx;
      py += d * m * ky;
      // These sums form the normal equations for minimizing the sum of m * (d - k . D)^2: a
      // symmetric matrix g and a right side p.
      gxx += kx * m * kx;
      gxy += ky * m * kx;
      gyy += m * ky * ky;
    }
    // Going downwards, a multiple of nOrientationsM is the last component of its level, so the
    // level is complete here.
    if (i % nOrientationsM == 0) {
      const int level = i / nOrientationsM;
      const float det = gxx * gyy - gxy * gxy;
      // Levels above the limit add to the sums but do not move the estimate. With 5 levels and
      // focusM 3, levels 4 and 3 are only collected, and the first solution comes at level 2.
      if (std::fabs(det) > singularC && level <= nFrequenciesM - focusM) {
        // Cramer's rule. Unit weights with k = (1, 0), d = 0.5 and k = (0, 1), d = -0.25 give det
        // 1 and the shift (0.5, -0.25).
        dx = (gyy * px - gxy * py) / det;
        dy = (gxx * py - gxy * px) / det;
      }
    }
  }
  float sum = 0.0f;
  for (int i = n - 1; i >= 0; --i) {
    const float kx = float(waveVectorsM[i].x), ky = float(waveVectorsM[i].y);
    const float r = phaseDiffsM[i] - kx * dx - ky * dy;
    // 1 - r^2 / 2 stands in for cos(r) and is close to it for small residuals; for large ones it
    // falls below -1.
    sum += (1.0f - r * r / 2.0f) * productsM[i];
  }
  // The y component changes sign on the way out, so the example above is stored as (0.5, 0.25).
  displacementM = wtimg::Point2DT<double>(dx, -dy);
  // Both norms cover just the components that passed the weak-product test, matching the terms in
  // the sum.
  const float norms = n1 * n2;
  if (norms > 0.00001f) return float(sum / std::sqrt(norms));
  return 0.0;
}

FeatureSimIterateDisparity::FeatureSimIterateDisparity(int nOrientationsA, int nFrequenciesA, int featureTypeA,
                                                       float relevanceRadiusA, int focusA, float kMaxA,
                                                       float factorA)
    : PhaseDisparitySim("FeatureSimIterateDisparity::FeatureSimIterateDisparity(...)", nOrientationsA, nFrequenciesA,
                        featureTypeA, relevanceRadiusA, focusA, kMaxA, factorA) {}

void FeatureSimIterateDisparity::init(kqutl::IniFile) {
  kqntc::error << "FeatureSimIterateDisparity::init(...):: sorry, not implemented!!" << kqntc::notify;
}

KQdouble FeatureSimIterateDisparity::calculateSim(const float* firstA, const float* secondA) {
  return checkedSim("KQdouble FeatureSimIterateDisparity::calculateSim(...),\n", configured(), firstA, secondA);
}

KQdouble FeatureSimIterateDisparity::calculateSimWithoutCheck(const float*, const float*) {
  kqntc::error << "FeatureSimIterateDisparity::calculateSimWithoutCheck() sorry not implemented yet !!"
               << kqntc::notify;
  return 0.0;
}

// Fits the shift from one level alone, with sums starting at 0 on each call. levelA is not checked
// and must lie in 0 to nFrequenciesM - 1, since it indexes the wave vectors and both jets.
wtimg::Point2DT<double> FeatureSimIterateDisparity::estimateDisplacement(int levelA, const float* firstA,
                                                                          const float* secondA) {
  const int n = nMagnitudesM;
  float gxx = 0.0f, gxy = 0.0f, gyy = 0.0f, px = 0.0f, py = 0.0f;
  for (int o = 0; o < nOrientationsM; ++o) {
    const int i = levelA * nOrientationsM + o;
    const float kx = float(waveVectorsM[i].x), ky = float(waveVectorsM[i].y);
    const float m = firstA[i] * secondA[i];
    gxx += kx * (m * kx);
    gxy += ky * (m * kx);
    gyy += ky * (ky * m);
    const float d = unwrapPhase(firstA[n + i] - secondA[n + i], kx + ky);
    px += d * (m * kx);
    py += d * (ky * m);
  }
  const float det = gxx * gyy - gxy * gxy;
  // A level that does not fix both components (one orientation, weak
  // magnitudes) gives no move rather than a division by about zero.
  if (!(det > singularC)) {
    // The negated comparison also sends a NaN determinant here.
    displacementM = wtimg::Point2DT<double>(0.0, 0.0);
    return displacementM;
  }
  const float dx = (px * gyy - py * gxy) / det;
  const float dy = (gxx * py - gxy * px) / det;
  displacementM = wtimg::Point2DT<double>(dx, -dy);
  return displacementM;
}

}  // namespace kqfea
