// The projection-matrix calculator's SFM models: two passes over the
// templates (range, then histograms), a bounded search fit of the
// two-parameter density to every histogram, and the SFM files.
#include "framework/SubSpaceTrafoPromatCalculator.h"
#include "core/Notification.h"

#include "CalculatorSupport.h"
#include "EGM/MinimalGraph.h"
#include "platform/ipp/statistics.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

namespace wtidy {

namespace {

using calculator::checkIppError;
constexpr const char* revisionC = calculator::calculatorRevisionC;

constexpr double piC = 3.141592653589793;
constexpr const char* minMaxFunctionC = "wtidy::SubSpaceTrafoPromatCalculator::updateSfmMinMax";
constexpr const char* histogramFunctionC = "wtidy::SubSpaceTrafoPromatCalculator::updateSfmHistograms";

// A starting point for the fit with the upper ends of its two search ranges. The lower ends start
// at 0 for every candidate.
struct StartCandidate {
  double theta, r0, thetaHi, r0Hi;  // r0Hi < 0: the last bin centre
};

// The order matters on ties: the first of several equally good candidates is taken, so the first
// entry is the start when all of them get the penalty value.
constexpr StartCandidate startCandidatesC[] = {
    {1.948854378, 0.72824488, 100, -1}, {1, 0.01, 15, 0.2},      {0.1, 10, 2, 20},
    {0.01, 10, 0.2, 20},                {0.01, 30, 0.2, -1},     {0.001, 1, 0.02, 20},
    {0.1, 0.001, 2, 0.02},              {0.3, 0.001, 0.02, 0.02}, {0.01, 0.001, 0.2, 0.02},
};

// Bytes beyond a multiple of four are dropped, so callers check the size first. The empty case
// skips memcpy, because data() of an empty vector may be null.
std::vector<float> rawFloats(const unsigned char* dataA, unsigned sizeA) {
  std::vector<float> values(sizeA / 4);
  if (!values.empty()) std::memcpy(values.data(), dataA, values.size() * 4);
  return values;
}

}  // namespace

double SubSpaceTrafoPromatCalculator::sfmErf(double xA) {
  double result = 0;
  platform::ipp::Erf(&xA, &result, 1);
  return result;
}

// Density 2t x exp(-t (x - r)^2) for x >= 0, divided by its own integral from 0 to infinity, so it
// has unit area for t > 0. With r = 0 the divisor is 1, and t = 1, x = 1 gives 2/e, about 0.736.
// Signs of the parameters are ignored. With t = 0 the result is 0 everywhere.
double SubSpaceTrafoPromatCalculator::sfmFunctionF(double xA, double thetaA, double r0A) {
  const double t = std::fabs(thetaA), r = std::fabs(r0A);
  const double denominator = std::exp(-t * r * r) + std::sqrt(piC * t) * r * (1 + sfmErf(std::sqrt(t) * r));
  return 2 * t * xA * std::exp(-t * (xA - r) * (xA - r)) / denominator;
}

// Sum of squared differences between the density and the normalized histogram; smaller is better.
// Needs at least two bins.
double SubSpaceTrafoPromatCalculator::sfmFitness(double thetaA, double r0A, const double* binCentersA,
                                                 const double* histogramA) const {
  double sse = 0, sum = 0;
  for (unsigned j = 0; j < nSfmBinsM; ++j) {
    const double f = sfmFunctionF(binCentersA[j], thetaA, r0A);
    sse += (histogramA[j] - f) * (histogramA[j] - f);
    sum += f;
  }
  // Approximates the area of the density over the bins. A curve with less than 0.98 of its area
  // there gets the penalty 1000, however well it matches: a bin width of 0.1 and a sum of 9.7 give
  // 0.97 and are rejected.
  const double mass = (binCentersA[1] - binCentersA[0]) * sum;
  return mass < 0.98 ? 1000.0 : sse;
}

double SubSpaceTrafoPromatCalculator::sfmFitness(const std::vector<double>& parametersA, const double* binCentersA,
                                                 const double* histogramA) const {
  // Expects theta first and r0 second; at() throws if either is absent.
  return sfmFitness(parametersA.at(0), parametersA.at(1), binCentersA, histogramA);
}

// One search step for one parameter while the other stays fixed. Five evenly spaced inner points
// of [lo, hi] are tried, then the interval is changed around the best one. midA and bestFitnessA
// change only together, so bestFitnessA remains the fitness of the current parameter pair and
// cannot get worse.
void SubSpaceTrafoPromatCalculator::improve(bool thetaA, double& loA, double& midA, double& hiA,
                                            double& bestFitnessA, double otherA, const double* binCentersA,
                                            const double* histogramA) const {
  const double step = (hiA - loA) / 6;
  double probes[6];
  // Stays 0 if no probe comes below the penalty value of 1000.
  int best = 0;
  double bestValue = 1000;
  for (int k = 1; k <= 5; ++k) {
    probes[k] = loA + k * step;
    const double value = thetaA ? sfmFitness(probes[k], otherA, binCentersA, histogramA)
                                : sfmFitness(otherA, probes[k], binCentersA, histogramA);
    if (value < bestValue) {
      bestValue = value;
      best = k;
    }
  }
  // A tie is accepted too, so the interval goes on shrinking on a plateau. The new interval spans
  // four steps instead of six: from [0, 6] with the best probe at 3 it becomes [1, 5]. With the
  // best at 5 it becomes [3, 7], so it can move past the old upper end.
  if (best >= 1 && bestValue <= bestFitnessA) {
    loA = probes[best] - 2 * step;
    // Keeps the lower end from going negative: in [0, 6] with the best probe at 1 it would be -1.
    if (best <= 2 && loA <= 0) loA = 0;
    midA = probes[best];
    hiA = probes[best] + 2 * step;
    bestFitnessA = bestValue;
    return;
  }
  // No probe beat the current point, so that point is kept and only the interval is cut, on the
  // side away from the best probe. From [0, 6], best probe 2 gives [0, 5] and best probe 5 gives
  // [2, 6].
  switch (best) {
    // All probes were penalized, so the interval is far too wide for the current point. With mid
    // 0.01 and hi 15 the upper end drops to 0.1.
    case 0: hiA = std::min(10 * midA, hiA); break;
    case 1: hiA = probes[4]; break;
    case 2:
    case 3: hiA = probes[5]; break;
    case 4: loA = probes[1]; break;
    default: loA = probes[2]; break;
  }
}

void SubSpaceTrafoPromatCalculator::sfmImproveTheta(double& loA, double& midA, double& hiA, double& bestFitnessA,
                                                    double otherA, const double* binCentersA,
                                                    const double* histogramA) const {
  improve(true, loA, midA, hiA, bestFitnessA, otherA, binCentersA, histogramA);
}

void SubSpaceTrafoPromatCalculator::sfmImproveR0(double& loA, double& midA, double& hiA, double& bestFitnessA,
                                                 double otherA, const double* binCentersA,
                                                 const double* histogramA) const {
  improve(false, loA, midA, hiA, bestFitnessA, otherA, binCentersA, histogramA);
}

// Sizes and clears everything the two passes fill. The geometry must be known by now, because the
// feature count is derived from it. Histograms and bin centres are stored feature by feature,
// nSfmBinsM values each.
void SubSpaceTrafoPromatCalculator::sfmSetUp() {
  nFeaturesM = nNodesM * featureSizeM;
  nSfmSamplesM = 0;
  sfmHistogramsM.assign(std::size_t(nFeaturesM) * nSfmBinsM, 0.0);
  sfmBinCentersM.assign(sfmHistogramsM.size(), 0.0);
  // The range starts inverted, so a first value between -1000 and 1000 replaces both ends.
  sfmMaxM.assign(nFeaturesM, -1000.0);
  sfmMinM.assign(nFeaturesM, 1000.0);
  sfmThetaM.assign(nFeaturesM, 0.0f);
  sfmR0M.assign(nFeaturesM, 0.0f);
  sfmInitializedM = true;
}

// A value that is not finite is refused before anything is counted.
void SubSpaceTrafoPromatCalculator::sfmMinMax(const float* valuesA, const char* functionA) {
  // A NaN would fail both comparisons below and go unnoticed, and an infinity would make the bin
  // width useless.
  checkFinite(valuesA, functionA);
  for (unsigned n = 0; n < nNodesM; ++n)
    for (unsigned i = 0; i < featureSizeM; ++i) {
      const unsigned g = n * featureSizeM + i;
      const double x = valuesA[std::size_t(n) * nodeStrideM + i];
      if (x < sfmMinM[g]) sfmMinM[g] = x;
      if (x > sfmMaxM[g]) sfmMaxM[g] = x;
    }
}

// Adds one template to the histograms, one count per feature. Checking all values first keeps a
// refused template from being counted in part, so each histogram sums to nSfmSamplesM.
void SubSpaceTrafoPromatCalculator::sfmCount(const float* valuesA, const char* functionA) {
  checkFinite(valuesA, functionA);
  for (unsigned n = 0; n < nNodesM; ++n)
    for (unsigned i = 0; i < featureSizeM; ++i) {
      const unsigned g = n * featureSizeM + i;
      sfmHistogramsM[std::size_t(g) * nSfmBinsM + sfmBin(g, valuesA[std::size_t(n) * nodeStrideM + i])] += 1.0;
    }
  ++nSfmSamplesM;
}

void SubSpaceTrafoPromatCalculator::checkFinite(const float* valuesA, const char* functionA) const {
  for (unsigned n = 0; n < nNodesM; ++n)
    for (unsigned i = 0; i < featureSizeM; ++i)
      if (!std::isfinite(valuesA[std::size_t(n) * nodeStrideM + i]))
        kqxcp::throwError("Feature value " + std::to_string(n * featureSizeM + i) + " is not finite.", revisionC,
                          kqxcp::knownAs(functionA));
}

void SubSpaceTrafoPromatCalculator::checkSfmBins() const {
  // The fit measures the bin width between two centres.
  if (nSfmBinsM < 2)
    kqxcp::throwError("nSfmBins must be at least 2, not " + std::to_string(nSfmBinsM) + ".", revisionC);
}

// First pass, raw data. The first call checks the bin count, sets the geometry and allocates;
// later calls must match that geometry.
void SubSpaceTrafoPromatCalculator::updateSfmMinMax(const unsigned char* dataA, unsigned sizeA) {
  if (!sfmInitializedM) {
    checkSfmBins();
    setRawGeometry();
    sfmSetUp();
  }
  checkRawSize(sizeA, "updateSfmMinMax", nullptr);
  // The temporary vector lives until the end of the full expression, so the pointer stays valid
  // during the call.
  sfmMinMax(rawFloats(dataA, sizeA).data(), minMaxFunctionC);
}

void SubSpaceTrafoPromatCalculator::updateSfmMinMax(const kqegm::MinimalGraph& graphA) {
  const bool first = !sfmInitializedM;
  if (first) checkSfmBins();
  const float* values = graphValues(graphA, first, "", minMaxFunctionC);
  // Follows graphValues because the arrays are sized from the node and feature counts. If an
  // earlier step throws, the calculator stays uninitialized and the next graph counts as the
  // first.
  if (first) sfmSetUp();
  sfmMinMax(values, minMaxFunctionC);
}

// Second pass. It must start only after the range pass has seen all templates, since the bin edges
// come from the final minimum and maximum; widening the range later would leave earlier counts in
// the wrong bins.
void SubSpaceTrafoPromatCalculator::updateSfmHistograms(const unsigned char* dataA, unsigned sizeA) {
  if (!sfmInitializedM) kqxcp::throwError("not initialized.", revisionC);
  checkRawSize(sizeA, "updateSfmHistograms", nullptr);
  sfmCount(rawFloats(dataA, sizeA).data(), histogramFunctionC);
}

void SubSpaceTrafoPromatCalculator::updateSfmHistograms(const kqegm::MinimalGraph& graphA) {
  if (!sfmInitializedM) kqxcp::throwError("not initialized.", revisionC);
  sfmCount(graphValues(graphA, false, "", histogramFunctionC), histogramFunctionC);
}

unsigned SubSpaceTrafoPromatCalculator::sfmBin(unsigned featureA, float valueA) const {
  const double low = sfmMinM[featureA], high = sfmMaxM[featureA];
  // A feature with a single value has no bin width to divide by.
  if (low == high) return 0;
  // With a range of 0 to 10 and 5 bins, 7 gives q = 3.5 and bin 3. The maximum 10 gives q = 5 and
  // so goes to the last bin, 4.
  const double q = (valueA - low) / ((high - low) / nSfmBinsM);
  // Truncation toward zero; what falls outside the bins goes to the last one.
  if (q > -1.0 && q < double(nSfmBinsM)) return static_cast<unsigned>(static_cast<int>(q));
  return nSfmBinsM - 1;
}

// Turns the counts into densities and fits theta and r0 for each feature. The counts are
// overwritten, so this runs once, after both passes are complete.
void SubSpaceTrafoPromatCalculator::calculateSfmHistograms(const std::string& fileNameA) {
  double fitnessSum = 0;
  const unsigned bins = nSfmBinsM;
  mostSfmIterationsM = 0;
  for (unsigned g = 0; g < nFeaturesM; ++g) {
    double* histogram = sfmHistogramsM.data() + std::size_t(g) * bins;
    double* centers = sfmBinCentersM.data() + std::size_t(g) * bins;
    const double w = (sfmMaxM[g] - sfmMinM[g]) / bins;
    const double divisor = nSfmSamplesM * w;
    // Zero means that no template was counted or that the feature has the same value in all of
    // them. Neither gives a density, so it is reported as a division by zero.
    if (divisor == 0)
      checkIppError(platform::ipp::kErrDivByZeroConst, "SubSpaceTrafoPromatCalculator::calculateSfmHistograms(...)");
    // Gives the histogram unit area, like the density fitted to it. With 200 samples and a bin
    // width of 0.5, a count of 30 becomes 0.3.
    for (unsigned j = 0; j < bins; ++j) histogram[j] /= divisor;
    for (unsigned j = 0; j < bins; ++j) centers[j] = sfmMinM[g] + w * (j + 0.5);

    double theta = 0, r0 = 0, thetaHi = 0, r0Hi = 0, best = 0;
    bool first = true;
    for (const StartCandidate& candidate : startCandidatesC) {
      const double fitness = sfmFitness(candidate.theta, candidate.r0, centers, histogram);
      if (first || fitness < best) {
        first = false;
        best = fitness;
        theta = candidate.theta;
        r0 = candidate.r0;
        thetaHi = candidate.thetaHi;
        // The negative marker stands for a limit that depends on the feature's own range, which a
        // constant table cannot hold.
        r0Hi = candidate.r0Hi < 0 ? centers[bins - 1] : candidate.r0Hi;
      }
    }
    double thetaLo = 0, r0Lo = 0, previous = best;
    unsigned stagnant = 0, iteration = 0;
    // Alternates between the parameters, with two theta steps for each r0 step, for at most 81
    // rounds.
    while (iteration < 81) {
      ++iteration;
      sfmImproveTheta(thetaLo, theta, thetaHi, best, r0, centers, histogram);
      sfmImproveTheta(thetaLo, theta, thetaHi, best, r0, centers, histogram);
      sfmImproveR0(r0Lo, r0, r0Hi, best, theta, centers, histogram);
      // Stops after six rounds in a row without a real change. One such round is not enough,
      // because a failed step still narrows the interval and a finer probe may succeed next.
      // previous is kept meanwhile, so small gains add up and can restart the count.
      if (std::fabs(best - previous) < 0.00001) {
        if (++stagnant == 6) break;
      } else {
        previous = best;
        stagnant = 0;
      }
    }
    mostSfmIterationsM = std::max(mostSfmIterationsM, iteration);
    sfmThetaM[g] = static_cast<float>(theta);
    sfmR0M[g] = static_cast<float>(r0);
    fitnessSum += best;
  }
  kqntc::debug << "fitnessSum: " << fitnessSum << "\n" << kqntc::notify;
  if (!fileNameA.empty()) writeSfmMat(fileNameA);
}

// Writes the binary model and then a text copy of the parameters. The field order is the format;
// bin and feature counts precede the arrays because a reader needs them for the sizes.
void SubSpaceTrafoPromatCalculator::writeSfmMat(const std::string& fileNameA) const {
  const char* function = "wtidy::SubSpaceTrafoPromatCalculator::writeSfmMat";
  calculator::FieldBuffer out;
  out.text("SFM");
  out.u32(1002);
  out.u32(calculator::timeField());
  out.u32(nNodesM);
  out.u32(nOrientationsM);
  out.u32(nFrequenciesM);
  out.u16(static_cast<std::uint16_t>(algorithmM & 0xFFFF));
  out.u32(nSfmBinsM);
  out.u32(nSfmSamplesM);
  out.u32(nFeaturesM);
  out.doubles(sfmMinM.data(), sfmMinM.size());
  out.doubles(sfmMaxM.data(), sfmMaxM.size());
  out.doubles(sfmBinCentersM.data(), sfmBinCentersM.size());
  for (float value : sfmThetaM) out.f32(value);
  for (float value : sfmR0M) out.f32(value);
  if (!out.writeTo(fileNameA))
    kqxcp::throwError("Opening file " + fileNameA + " failed! ", revisionC, kqxcp::knownAs(function));
  // The suffix is added to the full name, so model.sfm gives model.sfm_new.txt. The binary file is
  // already written if opening this one fails.
  const std::string textName = fileNameA + "_new" + ".txt";
  std::ofstream text(textName);
  if (!text) kqxcp::throwError("Opening file " + textName + " failed! ", revisionC, kqxcp::knownAs(function));
  // One line per feature in feature order. Default stream precision keeps six significant digits,
  // so the binary file holds the more exact values.
  for (unsigned g = 0; g < nFeaturesM; ++g) text << sfmThetaM[g] << "," << sfmR0M[g] << "\n";
}

}  // namespace wtidy
