#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"
#include "QualityStruct.h"

#include <cmath>
#include <sstream>

namespace cvb {

const wtcva::QualityResultStruct& QualityStruct::result() const {
  static const wtcva::QualityResultStruct emptyS;
  return qualityResultPtrM ? *qualityResultPtrM : emptyS;
}

namespace {

using Result = wtcva::QualityResultStruct;

// The check at indexA of listA; refuses an index outside the list.
wtcva::QualityCheckType checkAt(const std::vector<wtcva::QualityCheckType>& listA, int indexA) {
  if (indexA < 0 || std::size_t(indexA) >= listA.size()) refuse(3, "Index is out of range");
  return listA[std::size_t(indexA)];
}

// Writes the result's text form into the blob held by the caller's variable.
void writeText(const void* blobVariableA, const std::ostringstream& textA) {
  requireArgument(blobVariableA, "blob variable");
  BlobStruct& blob = checkedArgument<BlobStruct>(*static_cast<void* const*>(blobVariableA), "blob");
  blob.assign(textA.str());
}

}  // namespace
}  // namespace cvb

using cvb::QualityStruct;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

bool cvbQualityGetOverallQualityResult(CvbQualityHandle qualityA, float* valueA, bool* passedA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    requireArgument(valueA, "value output");
    requireArgument(passedA, "passed output");
    *valueA = quality.result().overallQualityM;
    *passedA = quality.result().overallPassedM;
  });
}

bool cvbQualityGetRawQualityResult(CvbQualityHandle qualityA, int checkTypeA, bool* appliedA, float* valueA,
                                   float* rawValueA, bool* passedA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    requireArgument(appliedA, "applied output");
    requireArgument(valueA, "value output");
    requireArgument(passedA, "passed output");
    const auto type = wtcva::QualityCheckType(checkTypeA);
    const cvb::Result& result = quality.result();
    *appliedA = result.isApplied(type);
    *valueA = 0.0f;
    *passedA = false;
    if (rawValueA != nullptr) *rawValueA = 0.0f;
    if (!*appliedA) return;
    const cvb::Result::SingleQcheckResult& single = result.getQualityResult(type);
    *valueA = single.valueM;
    *passedA = single.passedM;
    if (rawValueA != nullptr && !single.rawValuesM.empty()) *rawValueA = single.rawValuesM.front();
  });
}

bool cvbQualityGetQualityResult(CvbQualityHandle qualityA, int checkTypeA, bool* appliedA, float* valueA,
                                bool* passedA) {
  return cvbQualityGetRawQualityResult(qualityA, checkTypeA, appliedA, valueA, nullptr, passedA);
}

bool cvbQualityGetQualityResultDetails(CvbQualityHandle qualityA, int indexA, int* checkTypeA, float* valueA,
                                       bool* passedA, std::vector<float>* rawValuesA,
                                       std::vector<std::string>* rawNamesA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    requireArgument(checkTypeA, "check type output");
    requireArgument(valueA, "value output");
    requireArgument(passedA, "passed output");
    requireArgument(rawValuesA, "raw values output");
    requireArgument(rawNamesA, "raw names output");
    const cvb::Result& result = quality.result();
    const auto type = cvb::checkAt(result.appliedChecksM, indexA);
    const cvb::Result::SingleQcheckResult& single = result.getQualityResult(type);
    *checkTypeA = type;
    *valueA = single.valueM;
    *passedA = single.passedM;
    *rawValuesA = single.rawValuesM;
    *rawNamesA = single.rawNamesM;
  });
}

#define CVB_QUALITY_COUNT(nameA, listA)                                 \
  bool nameA(CvbQualityHandle qualityA, int* countA) {                  \
    return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) { \
      quality.resetError();                                             \
      requireArgument(countA, "count output");                          \
      *countA = int(quality.result().listA.size());                     \
    });                                                                 \
  }

CVB_QUALITY_COUNT(cvbQualityGetNumberOfAppliedQualityChecks, appliedChecksM)
CVB_QUALITY_COUNT(cvbQualityGetNumberOfPassedQualityChecks, passedChecksM)
CVB_QUALITY_COUNT(cvbQualityGetNumberOfFailedQualityChecks, failedChecksM)

bool cvbQualityGetAppliedQualityResult(CvbQualityHandle qualityA, int indexA, int* checkTypeA, float* valueA,
                                       bool* passedA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    requireArgument(checkTypeA, "check type output");
    requireArgument(valueA, "value output");
    requireArgument(passedA, "passed output");
    const auto type = cvb::checkAt(quality.result().appliedChecksM, indexA);
    const cvb::Result::SingleQcheckResult& single = quality.result().getQualityResult(type);
    *checkTypeA = type;
    *valueA = single.valueM;
    *passedA = single.passedM;
  });
}

#define CVB_QUALITY_LISTED(nameA, listA)                                                    \
  bool nameA(CvbQualityHandle qualityA, int indexA, int* checkTypeA, float* valueA) {        \
    return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {                   \
      quality.resetError();                                                                 \
      requireArgument(checkTypeA, "check type output");                                     \
      requireArgument(valueA, "value output");                                              \
      const auto type = cvb::checkAt(quality.result().listA, indexA);                       \
      *checkTypeA = type;                                                                   \
      *valueA = quality.result().getQualityResult(type).valueM;                             \
    });                                                                                     \
  }

CVB_QUALITY_LISTED(cvbQualityGetPassedQualityResult, passedChecksM)
CVB_QUALITY_LISTED(cvbQualityGetFailedQualityResult, failedChecksM)

bool cvbQualityGetXmlFormatedString(CvbQualityHandle qualityA, CvbBlobHandle* blobA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    std::ostringstream text;
    quality.result().info(text);
    cvb::writeText(blobA, text);
  });
}

bool cvbQualityGetCsvFormatedString(CvbQualityHandle qualityA, int withRawValuesA, CvbBlobHandle* blobA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    std::ostringstream text;
    quality.result().infoCsv(text, withRawValuesA != 0);
    cvb::writeText(blobA, text);
  });
}

bool cvbQualityGetImage(CvbQualityHandle qualityA, CvbImageHandle* imageA) {
  return runFrame<QualityStruct>(qualityA, [&](QualityStruct& quality) {
    quality.resetError();
    requireArgument(imageA, "image variable");
    const wtimg::Image* image = quality.result().qualityImageM;
    if (image == nullptr) refuse(1, "No quality image available.");
    std::unique_ptr<wtimg::Image> copy(image->deepCopy());
    cvb::putNewImage(std::move(copy), reinterpret_cast<void**>(imageA));
  });
}

bool cvbQualityGetOverall(int32_t selectorA, const float* valuesA, int countA, float* overallA) {
  if (valuesA == nullptr || countA <= 0 || overallA == nullptr) return false;
  *overallA = 0.0f;
  if (selectorA != 2) return false;
  float best = 0.0f;
  for (int i = 0; i < countA; ++i) {
    if (valuesA[i] > best) best = valuesA[i];
  }
  *overallA = best;
  return true;
}

}  // extern "C"
