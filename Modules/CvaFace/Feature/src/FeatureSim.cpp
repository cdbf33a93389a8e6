/*
 * Compares two jets given as plain float arrays and returns a similarity. The public calculateSim
 * of each measure goes through checkedSim, which tests the settings and then calls the virtual
 * calculateSimWithoutCheck. Calling the latter directly skips that test. The measures share
 * nMagnitudesM, the number of magnitudes per jet, which also marks where the phases begin.
 */
#include "Feature/FeatureSim.h"

#include "core/IniFile.h"
#include "core/Notification.h"
#include "platform/ipp/statistics.h"

#include <cctype>
#include <cmath>

namespace kqfea {

// The square root of the sum of squares, accumulated by the library in double and then narrowed to
// float.
float magnitudeNorm(const float* valuesA, int nA) {
  double value = 0.0;
  platform::ipp::NormOf(platform::ipp::Vector<const float>(valuesA, nA), platform::ipp::Norm::kL2, &value);
  return float(value);
}

namespace {

void notImplemented(const char* textA) { kqntc::error << textA << kqntc::notify; }

}  // namespace

FeatureSim::FeatureSim(int nOrientationsA, int nFrequenciesA, int featureTypeA)
    : nOrientationsM(nOrientationsA), nFrequenciesM(nFrequenciesA), nMagnitudesM(nOrientationsA * nFrequenciesA),
      featureTypeM(featureTypeA) {}

FeatureSim::~FeatureSim() = default;

void FeatureSim::init(kqutl::IniFile) {}

int FeatureSim::getSimFcnId(std::string nameA) {
  std::string lower = nameA;
  // std::tolower is undefined for negative values other than EOF, hence the cast through unsigned
  // char.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "dotproduct") return dotProductC;
  if (lower == "absdiffsum") return absDiffSumC;
  if (lower == "iteratedispsim") return iterateDisparityC;
  if (lower == "dispsim") return disparityC;
  if (lower == "absphasesim") return absPhaseSimC;
  kqntc::warning << "FeatureSim::getSimFcnId: " << std::endl
                 << "Unknown string for similarityFcn.: " << nameA << kqntc::notify;
  return unknownSimC;
}

// Testing the product catches a zero in either count at once; the lines below then name which one
// it was. When only configuredA is false, the header is the whole message. The result 0.0 is also
// a possible similarity, so callers can't tell failure from it.
KQdouble FeatureSim::checkedSim(const char* headerA, bool configuredA, const float* firstA, const float* secondA) {
  if (nMagnitudesM != 0 && configuredA) return calculateSimWithoutCheck(firstA, secondA);
  kqntc::error << headerA;
  if (nOrientationsM == 0) kqntc::error << "error:: nOrientationsM\t=\t0\n";
  if (nFrequenciesM == 0) kqntc::error << "error:: nFrequenciesM\t=\t0\n";
  kqntc::notify(kqntc::error);
  return 0.0;
}

// The product must follow each change of a count, since the comparison loops and the phase offset
// use it.
void FeatureSim::setNOrientations(int nA) {
  nOrientationsM = nA;
  nMagnitudesM = nOrientationsM * nFrequenciesM;
}

void FeatureSim::setNFrequencies(int nA) {
  nFrequenciesM = nA;
  nMagnitudesM = nOrientationsM * nFrequenciesM;
}

FeatureSimDotProduct::FeatureSimDotProduct(int nOrientationsA, int nFrequenciesA, int featureTypeA)
    : FeatureSim(nOrientationsA, nFrequenciesA, featureTypeA) {}

void FeatureSimDotProduct::init(kqutl::IniFile) { notImplemented("FeatureSimDotProduct::init(...):: sorry, not implemented!!"); }

KQdouble FeatureSimDotProduct::calculateSim(const float* firstA, const float* secondA) {
  return checkedSim("KQdouble FeatureSimDotProduct::calculateSim(...),\n", true, firstA, secondA);
}

KQdouble FeatureSimDotProduct::calculateSimWithoutCheck(const float* firstA, const float* secondA) {
  const float n1 = magnitudeNorm(firstA, nMagnitudesM);
  // Jets with almost no magnitude have no meaningful direction, so the answer is 0 and the
  // division by the norms is never reached.
  if (n1 < 0.001f) return 0.0;
  const float n2 = magnitudeNorm(secondA, nMagnitudesM);
  if (n2 < 0.001f) return 0.0;
  return dotProductSimilarity(magnitudeDot(firstA, secondA, nMagnitudesM), n1, n2);
}

FeatureSimAbsDiffSum::FeatureSimAbsDiffSum(int nOrientationsA, int nFrequenciesA, int featureTypeA)
    : FeatureSim(nOrientationsA, nFrequenciesA, featureTypeA) {}

void FeatureSimAbsDiffSum::init(kqutl::IniFile) { notImplemented("FeatureSimAbsDiffSum::init(...):: sorry, not implemented!!"); }

KQdouble FeatureSimAbsDiffSum::calculateSim(const float* firstA, const float* secondA) {
  return checkedSim("KQdouble FeatureSimAbsDiffSum::calculateSim(...),\n", true, firstA, secondA);
}

// Identical magnitudes give 1, and there is no lower bound: {0.5, 0.5} against {0.25, 0.75} gives
// 1 - 0.5 = 0.5, while differences summing to 3 give -2. The jets are not normalized here, so
// their scale affects the result.
KQdouble FeatureSimAbsDiffSum::calculateSimWithoutCheck(const float* firstA, const float* secondA) {
  long double sum = 0.0L;
  for (int i = 0; i < nMagnitudesM; ++i) sum += std::fabs(firstA[i] - secondA[i]);
  return KQdouble(1.0L - sum);
}

namespace {
void warnDevelopmentOnly() {
  kqntc::warning << "FeatureSimAbsPhase::init(...):: don't use it for products !!" << ", its only for development"
                 << kqntc::notify;
}
}  // namespace

FeatureSimAbsPhase::FeatureSimAbsPhase() { warnDevelopmentOnly(); }

FeatureSimAbsPhase::FeatureSimAbsPhase(int nOrientationsA, int nFrequenciesA, int featureTypeA)
    : FeatureSim(nOrientationsA, nFrequenciesA, featureTypeA) {
  warnDevelopmentOnly();
}

void FeatureSimAbsPhase::init(kqutl::IniFile) { notImplemented("FeatureSimAbsPhase::init(...):: sorry, not implemented!!"); }

KQdouble FeatureSimAbsPhase::calculateSim(const float* firstA, const float* secondA) {
  return checkedSim("KQdouble FeatureSimAbsPhase::calculateSim(...),\n", true, firstA, secondA);
}

// A normalized dot product in which each term is weighted by the cosine of its phase difference,
// so opposite phases count against the match. Both arrays must hold 2 * n floats, magnitudes
// before phases. Example: magnitudes {3, 4} in both jets and phase differences {0, pi} give (9 -
// 16) / 5 / 5 = -0.28.
KQdouble FeatureSimAbsPhase::calculateSimWithoutCheck(const float* firstA, const float* secondA) {
  const int n = nMagnitudesM;
  const float n1 = magnitudeNorm(firstA, n);
  if (n1 < 0.001f) return 0.0;
  const float n2 = magnitudeNorm(secondA, n);
  if (n2 < 0.001f) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    // No unwrapping is needed, as the cosine repeats every 2 pi.
    const float phaseDifference = firstA[n + i] - secondA[n + i];
    sum += std::cos(double(phaseDifference)) * (secondA[i] * firstA[i]);
  }
  return float(sum / n1 / n2);
}

}  // namespace kqfea
