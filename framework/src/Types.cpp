#include "framework/Types.h"

#include "FrameworkError.h"
#include "framework/BioMetricTriple.h"

#include <cstring>
#include <utility>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using wtidy::Algorithm;
using wtidy::FingerImpressionType;
using wtidy::Instance;

struct AlgorithmText {
  Algorithm code;
  const char* text;       // what algorithm2Text gives
  const char* parsedFrom; // what text2Algorithm accepts
};

constexpr AlgorithmText algorithmTextsC[] = {
    {wtidy::hgm, "hgm", "hgm"},
    {wtidy::fmf, "fmf", "fmf"},
    {wtidy::dicar, "dicar", "dicar"},
    {wtidy::fHgm, "fHgm", "fhgm"},
    {wtidy::sta, "sta", "sta"},
    {wtidy::vfa, "vfa", "vfa"},
    {wtidy::lfa, "lfa", "lfa"},
    {wtidy::lfaLowRes, "lfaLowRes", "lfaLowRes"},
    {wtidy::lfaIlmSb, "lfaIlmSb", "lfaIlmSb"},
    {wtidy::hgmRaw, "hgmRaw", "hgmRaw"},
    {wtidy::hgmFloat, "hgmFloat", "hgmFloat"},
    {wtidy::hgmByte, "hgmByte", "hgmByte"},
    {wtidy::vfa2, "vfa2", "vfa2"},
    {wtidy::cca, "cca", "cca"},
    {wtidy::fHgmRaw, "fHgmRaw", "fhgmRaw"},
    {wtidy::hgmPyr, "hgmPyr", "hgmPyr"},
    {wtidy::vfa3, "vfa3", "vfa3"},
    {wtidy::hgmPyrRaw, "hgmPyrRaw", "hgmPyrRaw"},
    {wtidy::hgmPyrByte, "hgmPyrByte", "hgmPyrByte"},
    {wtidy::hgmPyrFloat, "hgmPyrFloat", "hgmPyrFloat"},
    {wtidy::hgmPyrBit, "hgmPyrBit", "hgmPyrBit"},
    {wtidy::l3Zud, "l3Zud", "l3Zud"},
    {wtidy::l1Zud, "l1Zud", "l1Zud"},
    {wtidy::l2Zud, "l2Zud", "l2Zud"},
    {wtidy::hgmPyrBitSmwSb, "hgmPyrBitSmwSb", "hgmPyrBitSmwSb"},
    {wtidy::fylgorSdk, "fylgorSdk", "fylgorSdk"},
    {wtidy::rpb, "rpb", "rpb"},
    {wtidy::rqf, "rqf", "rqf"},
    {wtidy::rqm, "rqm", "rqm"},
    {wtidy::rpv, "rpv", "rpv"},
    {wtidy::rqv, "rqv", "rqv"},
    {wtidy::rqf360, "rqf360", "rqf360"},
    {wtidy::fva, "fva", "fva"},
    {wtidy::rqfi, "rqfi", "rqfi"},
    {wtidy::cldIrisHalvekSdk, "cldIrisHalvekSdk", "cldIrisHalvekSdk"},
    {wtidy::orlec2010, "orlec2010", "orlec2010"},
};

constexpr std::pair<Instance, const char*> instanceTextsC[] = {
    {wtidy::unknownInstance, "unknown"},
    {wtidy::faceFrontal, "faceFrontal"},
    {wtidy::fingerUnknown, "fingerUnknown"},
    {wtidy::fingerRightThumb, "fingerRightThumb"},
    {wtidy::fingerRightIndex, "fingerRightIndex"},
    {wtidy::fingerRightMiddle, "fingerRightMiddle"},
    {wtidy::fingerRightRing, "fingerRightRing"},
    {wtidy::fingerRightLittle, "fingerRightLittle"},
    {wtidy::fingerLeftThumb, "fingerLeftThumb"},
    {wtidy::fingerLeftIndex, "fingerLeftIndex"},
    {wtidy::fingerLeftMiddle, "fingerLeftMiddle"},
    {wtidy::fingerLeftRing, "fingerLeftRing"},
    {wtidy::fingerLeftLittle, "fingerLeftLittle"},
    {wtidy::irisLeft, "irisLeft"},
    {wtidy::irisRight, "irisRight"},
};

constexpr const char* impressionTextsC[] = {"livePlain",        "liveRolled",    "nonlivePlain",
                                             "nonliveRolled",    "latentImpression", "latentTracing",
                                             "latentPhoto",      "latentLift",    "swipe"};

constexpr const char* unknownC = "unknown";

bool same(const char* aA, const char* bA) { return aA != nullptr && std::strcmp(aA, bA) == 0; }
}  // namespace

namespace wtidy {

std::string Types::algorithm2Text(Algorithm algorithmA) {
  for (const auto& entry : algorithmTextsC) {
    if (entry.code == algorithmA) return entry.text;
  }
  return unknownC;
}

std::string Types::modality2Text(Modality modalityA) {
  switch (modalityA) {
    case face: return "face";
    case fingerprint: return "fingerprint";
    case iris: return "iris";
    default: return unknownC;
  }
}

std::string Types::instance2Text(Instance instanceA) {
  for (const auto& [code, text] : instanceTextsC) {
    if (code == instanceA) return text;
  }
  return unknownC;
}

std::string Types::fingerImpressionType2Text(FingerImpressionType typeA) {
  if (typeA >= livePlain && typeA <= swipe) return impressionTextsC[typeA];
  return unknownC;
}

std::string Types::bioTriple2Text(const BioMetricTriple& tripleA) {
  return "(" + modality2Text(tripleA.modality) + "/" + instance2Text(tripleA.instance) + "/" +
         algorithm2Text(tripleA.algorithm) + ")";
}

Algorithm Types::text2Algorithm(const char* textA) {
  for (const auto& entry : algorithmTextsC) {
    if (same(textA, entry.parsedFrom)) return entry.code;
  }
  return unknownAlgorithm;
}

Modality Types::text2Modality(const char* textA) {
  if (same(textA, "face")) return face;
  if (same(textA, "fingerprint")) return fingerprint;
  if (same(textA, "iris")) return iris;
  if (same(textA, "anyModality")) return anyModality;
  return unknownModality;
}

Instance Types::text2Instance(const char* textA) {
  for (const auto& [code, text] : instanceTextsC) {
    if (same(textA, text)) return code;
  }
  return unknownInstance;
}

FingerImpressionType Types::text2FingerImpressionType(const char* textA) {
  for (int code = livePlain; code <= swipe; ++code) {
    if (same(textA, impressionTextsC[code])) return static_cast<FingerImpressionType>(code);
  }
  return latentImpression;
}

Modality Types::modalityFromAlgorithm(Algorithm algorithmA) {
  if (algorithmA >= hgm && algorithmA <= hgmPyrBitSmwSb) return face;
  if (algorithmA == fingerprintUnknownAlgorithm || algorithmA == fylgorSdk ||
      (algorithmA >= rpb && algorithmA <= rqfi))
    return fingerprint;
  if (algorithmA == cldIrisHalvekSdk || algorithmA == orlec2010) return iris;
  return unknownModality;
}

Modality Types::modalityFromInstance(Instance instanceA) {
  if (instanceA == faceFrontal) return face;
  if (instanceA >= fingerUnknown && instanceA <= fingerPlainThumbs) return fingerprint;
  if (instanceA == irisLeft || instanceA == irisRight) return iris;
  return unknownModality;
}

AlgorithmMap Types::algorithmVector2Map(const Algorithm* algorithmsA, unsigned countA,
                                        wtcva::TemplateCreationType typeA) {
  if (algorithmsA == nullptr || countA == 0) kqxcp::throwError("Invalid input argument.", revisionC);
  AlgorithmMap result;
  for (unsigned i = 0; i < countA; ++i) result[algorithmsA[i]] = typeA;
  return result;
}

AlgorithmMap Types::createDefaultAlgorithmMap(const AlgorithmMap& sourceA, wtcva::TemplateCreationType typeA) {
  AlgorithmMap result;
  for (const auto& entry : sourceA) result[entry.first] = typeA;
  return result;
}

}  // namespace wtidy
