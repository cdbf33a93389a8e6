#include "EGM/PromatNormalization.h"

#include "EGM/MinimalGraph.h"
#include "core/CorvanaInformation.h"
#include "ErrorFrame.h"
#include "core/IniFile.h"

namespace kqegm {

ReferenceMatcher::~ReferenceMatcher() = default;

PromatNormalization::PromatNormalization(KQint32 algorithmA) : algorithmM(algorithmA) {}
PromatNormalization::~PromatNormalization() = default;

void PromatNormalization::init(const std::vector<std::string>&) {
  if (!iniFileM) iniFileM = std::make_unique<kqutl::IniFile>();
  const std::string path = kqutl::CorvanaInformation::corvanaConfigDir() + "Face/pmnormHgm.ini";
  iniFileM->read(path.c_str());
}

KQuint32 PromatNormalization::leftOut(KQuint32 nTemplatesA) {
  const double q = static_cast<float>(0.005);
  const auto g = static_cast<KQuint32>(double(nTemplatesA) * q);
  return g == 0 ? 1 : g;
}

void PromatNormalization::calcMeanSigma(MinimalGraph& graphA) {
  if (graphA.graphType() != graphTypeFloatMinimal && graphA.graphType() != graphTypeFloat)
    kqegm::throwError("algorithm is HgmFloat: unsupported graphType : " + std::to_string(int(graphA.graphType())),
                      nullptr);
  const KQuint64 n = KQuint64(graphA.nOrientations()) * graphA.nFrequencies() * graphA.nNodes();
  if (referenceSetsM.empty()) return;
  const float* probe = graphA.floatFeature();
  for (std::size_t j = 0; j < referenceSetsM.size(); ++j) {
    ReferenceSet& set = referenceSetsM[j];
    if (set.nTemplates < 3) kqegm::throwError("reference set result list too short", nullptr);
    if (set.templateSize != 4 * n)
      kqegm::throwError("probe data size != gallery data size, incompatible refernce set.", nullptr);
    set.matcher->setProbe(probe, static_cast<KQuint32>(4 * n));
    std::vector<float> v(set.nTemplates);
    for (KQuint32 i = 0; i < set.nTemplates; ++i)
      v[i] = set.matcher->similarity(set.offset + i * set.stride, set.templateSize);
    const KQuint32 g = leftOut(set.nTemplates);
    float s1 = 0, s2 = 0;
    for (KQuint32 i = g; i < set.nTemplates; ++i) {
      s1 += v[i];
      s2 += v[i] * v[i];
    }
    const auto count = static_cast<float>(set.nTemplates - g);
    graphA.setMean(static_cast<KQuint32>(j), s1 / count);
    graphA.setAlpha(static_cast<KQuint32>(j), s2 / count);
  }
}

}  // namespace kqegm
