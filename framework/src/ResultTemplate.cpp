#include "framework/ResultTree.h"

#include "FrameworkError.h"
#include "core/Notification.h"
#include "framework/ResultParameter.h"
#include "framework/ScoreFusion.h"
#include "framework/ScoreLibrary.h"

#include <cmath>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr float largestRawScoreC = 10000000.0f;
constexpr float scalingFloorC = 0.00001f;
constexpr float irisNoScoreC = -0.9f;

bool resultIsIris(wtidy::Algorithm algorithmA) {
  return algorithmA == wtidy::cldIrisHalvekSdk || algorithmA == wtidy::orlec2010;
}

float scaled(wtidy::Algorithm algorithmA, float scoreA, const wtidy::ResultParameter& parametersA) {
  float low = 0.0f;
  float high = 0.0f;
  if (parametersA.scoreRange(algorithmA, low, high)) scoreA = (scoreA - low) / (high - low);
  if (scoreA > 1.0f) return 1.0f;
  if (!(scoreA >= scalingFloorC)) return 0.0f;
  return scoreA;
}
}  // namespace

namespace wtidy {

float ResultTemplate::fuseLogFar(const std::vector<float>& logFarsA, const std::vector<float>& weightsA) {
  return FusionLFARWS().fuseWeighted(logFarsA, weightsA);
}

bool ResultTemplate::mapScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, float& scoreA,
                              bool isNormalizedScoreA, const ResultParameter& parametersA) const {
  const float raw = scoreA;
  if (!(raw <= largestRawScoreC && raw >= -largestRawScoreC)) {
    kqntc::error << "infinite raw sccore : " << Types::algorithm2Text(algorithmA) << "/"
                 << Types::instance2Text(instanceA) << "/" << Types::modality2Text(modalityA) << " : " << raw
                 << kqntc::notify;
    return false;
  }
  switch (parametersA.scoreMappingMode()) {
    case scaling:
      // The face scaling leaves other modalities' scores raw: clamped to 1,
      // a fingerprint score would tie every candidate above 1.
      if (modalityA == face) scoreA = scaled(algorithmA, raw, parametersA);
      break;
    case logFar: {
      if (!ResultParameter::supportsLogFar(algorithmA, isNormalizedScoreA)) {
        kqxcp::throwError(algorithmA == fmf ? "logFar mapping not supported for FMF."
                                            : "logFar mapping not supported for hgmPyrBitSmwSBC + gallery norm.",
                          revisionC, kqxcp::knownAs("wtidy::ResultTemplate::addScore"));
      }
      if (!parametersA.hasLogFarMapping(algorithmA, isNormalizedScoreA)) break;
      float mapped = 0.0f;
      const int code = scoreMapApply(parametersA.logFarHandle(algorithmA, isNormalizedScoreA), raw, &mapped);
      if (code == scoreLibNoError) {
        scoreA = mapped;
      } else {
        kqntc::error << ResultParameter::mappingErrorText(algorithmA) << code << kqntc::notify;
      }
      break;
    }
    default:
      break;
  }
  if (resultIsIris(algorithmA)) {
    scoreA = 0.0f;
    if (!(raw < irisNoScoreC)) {
      float mapped = 0.0f;
      const int code = scoreMapApply(parametersA.irisLogFarHandle(), raw, &mapped);
      if (code == scoreLibNoError) {
        scoreA = mapped;
      } else {
        kqntc::error << "Iris score mapping error: " << code << kqntc::notify;
      }
    }
  }
  return true;
}

void ResultTemplate::addScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, float scoreA,
                              bool mapScoreA, bool isNormalizedScoreA, float scoreWeightA,
                              ResultParameter& parametersA) {
  if (mapScoreA && !mapScore(modalityA, instanceA, algorithmA, scoreA, isNormalizedScoreA, parametersA)) return;
  resultTemplateBlockMapM[algorithmA].setScore(scoreA, isNormalizedScoreA);
  updateScore(modalityA, scoreA, scoreWeightA, parametersA);
}

void ResultTemplate::updateScore(Modality modalityA, float storedScoreA, float scoreWeightA,
                                 const ResultParameter& parametersA) {
  if (modalityA == face && parametersA.scoreMappingMode() == logFar) {
    scoreM = storedScoreA;
    if (resultTemplateBlockMapM.size() < 2) return;
    std::vector<float> scores;
    std::vector<float> weights;
    for (const auto& [algorithm, block] : resultTemplateBlockMapM) {
      if (!ResultParameter::hasFusionWeight(algorithm, block.isNormalaizedScore())) {
        kqxcp::throwError("no weight found for  hgmPyrBitSmwSBC + gallery norm.", revisionC,
                          kqxcp::knownAs("wtidy::ResultTemplate::addScore"));
      }
      const float weight = parametersA.fusionWeight(algorithm, block.isNormalaizedScore());
      if (!(weight >= 0.0f)) continue;
      scores.push_back(block.getScore());
      weights.push_back(weight);
    }
    if (scores.size() >= 2) scoreM = fuseLogFar(scores, weights) * scoreWeightA;
    return;
  }
  scoreM = 0.0f;
  for (const auto& entry : resultTemplateBlockMapM) scoreM += entry.second.getScore();
}

std::ostream& ResultTemplate::info(std::ostream& outA, unsigned levelA) const {
  if (levelA < 3) return outA;
  for (const auto& [algorithm, block] : resultTemplateBlockMapM) {
    outA << "\t\t\t<templateBlock" << "\talgorithm = \"" << Types::algorithm2Text(algorithm) << "\""
         << "\tscore = \"" << block.getScore() << "\"" << " />" << std::endl;
  }
  return outA;
}

std::ostream& ResultTemplate::infoCsv(std::ostream& outA, unsigned levelA) const {
  if (levelA < 3) return outA;
  for (const auto& [algorithm, block] : resultTemplateBlockMapM) {
    outA << ",alg_" << static_cast<int>(algorithm) << "_score," << block.getScore();
  }
  return outA;
}

}  // namespace wtidy
