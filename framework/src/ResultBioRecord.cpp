/*
 * Collects the match results of one biometric record by sample id and keeps the best of their
 * scores as its own. addScore() hands each score to the sample's template and then refreshes the
 * best score, while info() and infoCsv() walk the same map to print it. Modality and instance are
 * passed in by the caller for each call.
 */
#include "framework/ResultTree.h"

#include "FrameworkError.h"

#include <iostream>
#include <limits>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy {

KQuint128 ResultBioRecord::getResultTemplateIdByIndex(unsigned indexA) const {
  if (indexA >= resultTemplateMapM.size()) {
    std::cerr << "throw kqxcp::Exception" << std::endl;
    kqxcp::throwError("getResultTemplateIdByIndex() There does not exist a ResultTemplate for this (sample)index",
                      revisionC);
  }
  // The index follows the map's order of sample ids, not the order of adding, so a newly added
  // sample can shift the index of others.
  return std::next(resultTemplateMapM.begin(), indexA)->first;
}

void ResultBioRecord::addScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, KQuint128 sampleIdA,
                               float scoreA, bool mapScoreA, bool isNormalizedScoreA, float scoreWeightA,
                               ResultParameter& parametersA) {
  // The subscript creates the sample's template result when its first score arrives.
  resultTemplateMapM[sampleIdA].addScore(modalityA, instanceA, algorithmA, scoreA, mapScoreA, isNormalizedScoreA,
                                         scoreWeightA, parametersA);
  // The maximum is built anew from all samples instead of only being raised, so it can also fall
  // if a template's score falls. Starting at lowest() lets negative scores count: -5 and -3 give
  // -3.
  scoreM = std::numeric_limits<float>::lowest();
  for (const auto& entry : resultTemplateMapM) {
    if (entry.second.getScore() > scoreM) scoreM = entry.second.getScore();
  }
}

std::ostream& ResultBioRecord::info(std::ostream& outA, Modality modalityA, Instance instanceA,
                                    unsigned levelA) const {
  if (levelA < 2) return outA;
  for (const auto& [sampleId, result] : resultTemplateMapM) {
    outA << "\t\t<sample" << " sampleId.low = \"" << sampleId.low << "\"" << " sampleId.high = \"" << sampleId.high
         << "\"";
    // The image field is optional and is left out when no file name is known for this template
    // key.
    const std::optional<std::string> image = ResultTreeList::templateKeyImageFilename(TemplateKey(modalityA, instanceA, sampleId));
    if (image) outA << "\timage = \"" << *image << "\"";
    outA << "\tscore = \"" << result.getScore() << "\"" << " >" << std::endl;
    result.info(outA, levelA);
    outA << "\t\t</sample>" << std::endl;
  }
  return outA;
}

// Adds fields to a row the caller has already started, hence the leading comma of each field and
// no line end here. Below level 2 nothing is added.
std::ostream& ResultBioRecord::infoCsv(std::ostream& outA, Modality modalityA, Instance instanceA,
                                       unsigned levelA) const {
  if (levelA < 2) return outA;
  for (const auto& [sampleId, result] : resultTemplateMapM) {
    outA << ",samplelId.low," << sampleId.low << ",samplelId.high," << sampleId.high;
    const std::optional<std::string> image = ResultTreeList::templateKeyImageFilename(TemplateKey(modalityA, instanceA, sampleId));
    if (image) outA << ",image," << *image;
    outA << ",tplScore," << result.getScore();
    result.infoCsv(outA, levelA);
  }
  return outA;
}

}  // namespace wtidy
