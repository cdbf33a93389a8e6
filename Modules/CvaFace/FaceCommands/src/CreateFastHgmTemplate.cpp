#include "FaceCommands/CreateFastHgmTemplate.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "EGM/FloatGraph.h"
#include "Feature/SharedBuffer.h"

#include "core/Exception.h"

#include <memory>
#include <string>
#include <vector>

namespace kqcmd {
namespace {
// The function name callers and logs know, also where a helper throws.
constexpr const char* mergeFunctionC = "kqcmd::CreateFastHgmTemplate::execute";
constexpr const char* mergeRevisionC = "$Revision: 1.0 $";
constexpr KQuint32 orientationBitsC = 31u << 14;

}  // namespace

CreateFastHgmTemplate::~CreateFastHgmTemplate() {
  if (bufferM != nullptr) bufferM->unregisterOwner(ownerM);
}

void CreateFastHgmTemplate::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "srcGraphId") {
      srcGraphIdM = a[1];
    } else if (name == "destGraphId") {
      destGraphIdM = a[1];
    } else if (name == "nOrientationsToMerge") {
      nOrientationsToMergeM = std::uint32_t(dataM->stringToInt(a[1], error));
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (srcGraphIdM.empty()) error += "\tsrcGraphId unspecified.\n";
  if (destGraphIdM.empty()) error += "\tdestGraphId unspecified.\n";
  if (bufferM == nullptr) {
    bufferM = dataM->getSharedBuffer();
    ownerM = bufferM->registerOwner("CreateFastHgmTemplate.cpp");
  }
  blockBytesM = initialBlockBytesC;
  bufferM->resetAndReserve(blockBytesM);
  bufferM->reserve<float>(ownerM, blockBytesM / 4, &blockM);
  if (!error.empty()) dataM->addErrorString("CreateFastHgmTemplate::init(...)\n\terror message    :\n" + error);
}

float CreateFastHgmTemplate::execute() {
  try {
    merge();
  } catch (const kqxcp::Exception& e) {
    throwError(std::string("kqxcp::Exception caught: ") + (e.getMessage() != nullptr ? e.getMessage() : ""),
               mergeRevisionC, {.function = mergeFunctionC});
  } catch (...) {
    throwError("unknown exc caught.", mergeRevisionC, {.function = mergeFunctionC});
  }
  return 1.0f;
}

void CreateFastHgmTemplate::merge() {
  const kqegm::MinimalGraph* graph = dataM->getMinimalGraphById(srcGraphIdM);
  if (graph->dataType() != kqegm::dataTypeFloat) {
    throwError("graph (" + srcGraphIdM + ") datatype has to be float.", mergeRevisionC, {.function = mergeFunctionC});
  }
  if (graph->transformed())
    throwError("graph (" + srcGraphIdM + "): transformed graphs not supported.", mergeRevisionC,
               {.function = mergeFunctionC});
  if (graph->featureType() != 0)
    throwError("graph (" + srcGraphIdM + "): feature type has to be absC.", mergeRevisionC,
               {.function = mergeFunctionC});
  const unsigned k = nOrientationsToMergeM;
  if (k == 0)
    throwError("nOrientationsToMerge 0 invalid: at least one orientation per group", mergeRevisionC,
               {.function = mergeFunctionC});
  if (bufferM == nullptr || blockM == nullptr)
    throwError("no scratch block reserved (init not run)", mergeRevisionC, {.function = mergeFunctionC});
  const unsigned nF = graph->nFrequencies(), nN = graph->nNodes(), nO = graph->nOrientations();
  const unsigned nMerged = nO / k + (nO % k != 0 ? 1 : 0);
  // At most 511 nodes x 15 frequencies x 31 orientations: no overflow.
  const unsigned need = nMerged * nN * nF * 4;
  if (need > blockBytesM) {
    blockBytesM = need;
    bufferM->clear();
    bufferM->resetAndReserve(need);
    bufferM->reserve<float>(ownerM, need / 4, &blockM);
  }
  const float* features = graph->floatFeature();
  std::size_t in = 0, out = 0;
  for (unsigned n = 0; n < nN; ++n) {
    for (unsigned f = 0; f < nF; ++f) {
      for (unsigned first = 0; first < nO; first += k) {
        float sum = 0.0f, count = 0.0f;
        for (unsigned o = first; o < nO && o - first < k; ++o) {
          sum += features[in++];
          count += 1.0f;
        }
        blockM[out++] = sum / count;
      }
    }
  }
  const KQuint32 param = (graph->paramStruct() & ~orientationBitsC & ~1u) | (KQuint32(nMerged) << 14);
  auto merged = std::make_unique<kqegm::FloatGraph>(param, graph->personId(), graph->imageId(),
                                                    std::vector<float>(blockM, blockM + out));
  dataM->addGraph(destGraphIdM, Owned<kqegm::MinimalGraph>(std::move(merged)));
}

}  // namespace kqcmd
