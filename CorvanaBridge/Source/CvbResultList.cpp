#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ResultListStruct.h"

#include "core/Exception.h"
#include "core/Throw.h"
#include "framework/BioRecordImp.h"
#include "framework/Types.h"

#include <cstring>
#include <sstream>

namespace cvb {

wtidy::ResultIdRecord& TemplateMatcherResultStruct::checkRange(unsigned indexA) {
  if (indexA >= resultListPtrM->size()) {
    const char* textC = "index is out of range";
    errorCodeM = 1;
    errorTextM = textC;
    severityM = 3;
    // Named without the namespace, as callers and logs know the handle operations.
    kqxcp::throwCodedError(textC, nullptr, 1, kqxcp::knownAs("TemplateMatcherResultStruct::checkRange"));
  }
  return (*resultListPtrM)[indexA];
}

namespace {

constexpr int anyC = 65535;
constexpr int fusedAlgorithmC = 255;

wtidy::Modality resultModalityOf(int valueA) { return wtidy::Modality(valueA); }
wtidy::Instance resultInstanceOf(int valueA) { return wtidy::Instance(valueA); }

// The score functions answer modality or instance 0 with a plain false.
struct NoAnswer {};

void requireSpecified(int modalityA, int instanceA) {
  if (modalityA == 0 || instanceA == 0) throw NoAnswer{};
}

float scoreOf(const wtidy::ResultIdRecord& candidateA, int modalityA, int instanceA, std::uint64_t sampleIdA,
              int algorithmA) {
  return candidateA.getScore(resultModalityOf(modalityA), resultInstanceOf(instanceA), KQuint128(0, sampleIdA),
                             wtidy::Algorithm(algorithmA));
}

// Runs workA on the result list handle after its reset and check.
template <class Work>
bool runResultFrame(const void* listA, Work&& workA) {
  bool noAnswer = false;
  const bool succeeded = runFrame<TemplateMatcherResultStruct>(listA, [&](TemplateMatcherResultStruct& list) {
    list.resetErrorAndCheckConsistency();
    try {
      workA(list);
    } catch (const NoAnswer&) {
      noAnswer = true;
    }
  });
  return succeeded && !noAnswer;
}

// The CSV columns: (modality, instance, algorithm).
struct CsvColumn {
  int modality, instance, algorithm;
};
constexpr CsvColumn csvColumnsC[] = {{1, 11, 1}, {1, 11, 4}, {1, 11, 2}, {1, 11, 5},     {1, 11, 6},    {1, 11, 3},
                                     {1, 11, 7}, {1, 11, 8}, {1, 11, 9}, {3, 200, 200}, {3, 201, 200}};

std::string csvText(const wtidy::ResultTreeList& listA) {
  std::ostringstream out;
  out << "pid, transId, fused, ";
  for (const CsvColumn& column : csvColumnsC) out << wtidy::Types::algorithm2Text(wtidy::Algorithm(column.algorithm)) << ", ";
  out << '\n';
  for (unsigned i = 0; i < listA.size(); ++i) {
    const wtidy::ResultIdRecord& candidate = listA[i];
    out << candidate.personId() << ", " << candidate.transactionId() << ", "
        << scoreOf(candidate, anyC, anyC, 0, fusedAlgorithmC) << ", ";
    for (const CsvColumn& column : csvColumnsC) {
      out << scoreOf(candidate, column.modality, column.instance, 0, column.algorithm) << ", ";
    }
    out << '\n';
  }
  return out.str();
}

BlobStruct& textBlob(CvbBlobHandle blobA) { return argumentHandle<BlobStruct>(blobA, "blob"); }

}  // namespace
}  // namespace cvb

using cvb::requireArgument;
using cvb::runResultFrame;
using cvb::TemplateMatcherResultStruct;

extern "C" {

CvbResultListHandle cvbCreateResultList(void) {
  return cvb::toC<CvbResultList>(cvb::createInFrame<TemplateMatcherResultStruct>([](TemplateMatcherResultStruct&) {}));
}

bool cvbResultListNumberResults(CvbResultListHandle listA, int* countA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    requireArgument(countA, "count output");
    *countA = int(list.resultListPtrM->size());
  });
}

bool cvbResultListGetSIDSize(CvbResultListHandle listA, unsigned indexA, int* sizeA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(sizeA, "SID size output");
    *sizeA = int(candidate.getSIDSize());
  });
}

bool cvbResultListGetSID(CvbResultListHandle listA, unsigned indexA, char* bufferA, const int* countA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(countA, "byte count");
    if (*countA < 0) cvb::refuse(1, "Invalid input parameter: byte count " + std::to_string(*countA) + " is negative.");
    // At most the SID: a larger count copies the SID only.
    const std::size_t count = std::min<std::size_t>(std::size_t(*countA), candidate.getSIDSize());
    if (count == 0) return;
    requireArgument(bufferA, "SID buffer");
    std::memcpy(bufferA, candidate.getSID(), count);
  });
}

bool cvbResultListGetIds(CvbResultListHandle listA, unsigned indexA, uint64_t* personIdA, uint64_t* transactionIdA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(personIdA, "person id output");
    requireArgument(transactionIdA, "transaction id output");
    *personIdA = candidate.personId();
    *transactionIdA = candidate.transactionId();
  });
}

bool cvbResultListGetScore(CvbResultListHandle listA, unsigned indexA, int /*unused*/, float* scoreA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(scoreA, "score output");
    *scoreA = cvb::scoreOf(candidate, cvb::anyC, cvb::anyC, 0, cvb::fusedAlgorithmC);
  });
}

bool cvbResultListGetBestSampleScore(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                                     uint64_t* sampleIdA, float* scoreA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    requireArgument(sampleIdA, "sample id output");
    requireArgument(scoreA, "score output");
    *sampleIdA = 0;
    *scoreA = 0;
    const auto& candidate = list.checkRange(indexA);
    cvb::requireSpecified(modalityA, instanceA);
    KQuint128 id;
    *scoreA = candidate.getBestSampleScore(cvb::resultModalityOf(modalityA), cvb::resultInstanceOf(instanceA), id);
    *sampleIdA = id.low;
  });
}

bool cvbResultListNumberInstances(CvbResultListHandle listA, unsigned indexA, int modalityA, int* countA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(countA, "count output");
    *countA = int(candidate.getNumResultInstancesPerModality(cvb::resultModalityOf(modalityA)));
  });
}

bool cvbResultListGetInstance(CvbResultListHandle listA, unsigned indexA, int modalityA, unsigned positionA,
                              int* instanceA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(instanceA, "instance output");
    *instanceA = int(candidate.getResultInstancePerModalityByIndex(cvb::resultModalityOf(modalityA), positionA));
  });
}

bool cvbResultListNumberSamples(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                                int* countA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    auto& candidate = list.checkRange(indexA);
    requireArgument(countA, "count output");
    const KQuint32 key = wtidy::BioRecordImp::calculateHashKey(cvb::resultModalityOf(modalityA), cvb::resultInstanceOf(instanceA));
    *countA = candidate.hasBioRecord(key) ? int(candidate.getBioRecord(key, false).getNumResultTemplateIds()) : 0;
  });
}

bool cvbResultListGetSampleId128(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                                 unsigned positionA, uint64_t* lowA, uint64_t* highA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    requireArgument(lowA, "sample id low half output");
    requireArgument(highA, "sample id high half output");
    *lowA = *highA = 0;
    auto& candidate = list.checkRange(indexA);
    const KQuint32 key = wtidy::BioRecordImp::calculateHashKey(cvb::resultModalityOf(modalityA), cvb::resultInstanceOf(instanceA));
    const KQuint128 id = candidate.getBioRecord(key, false).getResultTemplateIdByIndex(positionA);
    *lowA = id.low;
    *highA = id.high;
  });
}

bool cvbResultListGetSampleId(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                              unsigned positionA, uint64_t* sampleIdA) {
  uint64_t high = 0;
  return cvbResultListGetSampleId128(listA, indexA, modalityA, instanceA, positionA, sampleIdA, &high);
}

bool cvbResultListGetSampleScore(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                                 uint64_t sampleIdA, float* scoreA) {
  return cvbResultListGetAlgorithmScore(listA, indexA, modalityA, instanceA, sampleIdA, cvb::fusedAlgorithmC, scoreA);
}

bool cvbResultListGetAlgorithmScore(CvbResultListHandle listA, unsigned indexA, int modalityA, int instanceA,
                                    uint64_t sampleIdA, int algorithmA, float* scoreA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    const auto& candidate = list.checkRange(indexA);
    requireArgument(scoreA, "score output");
    cvb::requireSpecified(modalityA, instanceA);
    *scoreA = cvb::scoreOf(candidate, modalityA, instanceA, sampleIdA, algorithmA);
  });
}

bool cvbResultListToString(CvbResultListHandle listA, CvbBlobHandle blobA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    auto& blob = cvb::textBlob(blobA);
    std::ostringstream out;
    list.resultListPtrM->info(out, 4);
    blob.assign("<results>" + out.str() + "</results>");
  });
}

bool cvbResultListToCsvString(CvbResultListHandle listA, CvbBlobHandle blobA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    auto& blob = cvb::textBlob(blobA);
    blob.assign(cvb::csvText(*list.resultListPtrM));
  });
}

bool cvbProbeAnalysisGetXmlFormatedResultString(CvbResultListHandle listA, CvbBlobHandle blobA) {
  return runResultFrame(listA, [&](TemplateMatcherResultStruct& list) {
    auto& blob = cvb::textBlob(blobA);
    blob.assign(list.resultListPtrM->missAnalysisResult());
  });
}

}  // extern "C"
