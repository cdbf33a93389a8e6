/*
 * Maps an algorithm to the engine class that matches its templates and hands the engine over ready
 * for a probe. The algorithm alone decides the class; modality and instance are accepted and
 * ignored. Several algorithms share one class, so the factory passes the algorithm on through
 * setAlgorithm after construction. That call must stay: the LFA and HgmPyr face engines build
 * their decoder in it.
 */
#include "framework/StageMatchEngine_Base.h"

#include "FrameworkError.h"
#include "StageMatchEngine_Face.h"
#include "StageMatchEngine_Finger.h"
#include "core/CorvanaInformation.h"
#include "StageMatchEngine_Iris.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

using namespace wtidy;

std::unique_ptr<StageMatchEngine_Base> newEngine(Algorithm algorithmA) {
  switch (algorithmA) {
    case hgm: return std::make_unique<StageMatchEngine_Face_HGM>();
    case sta: return std::make_unique<StageMatchEngine_Face_STA>();
    case lfa:
    case lfaLowRes:
    case lfaIlmSb: return std::make_unique<StageMatchEngine_Face_LFA>();
    case hgmByte: return std::make_unique<StageMatchEngine_Face_HgmByte>();
    case hgmPyr: return std::make_unique<StageMatchEngine_Face_HgmPyr>();
    case vfa:
    case vfa2:
    case vfa3: return std::make_unique<StageMatchEngine_Face_VFA>();
    case hgmFloat: return std::make_unique<StageMatchEngine_Face_HgmFloat>();
    case hgmPyrByte: return std::make_unique<StageMatchEngine_Face_HgmPyrByte>();
    case hgmPyrFloat: return std::make_unique<StageMatchEngine_Face_HgmPyrFloat>();
    case hgmPyrBit: return std::make_unique<StageMatchEngine_Face_HgmPyrBit>();
    case l3Zud: return std::make_unique<StageMatchEngine_Face_L3Zud>();
    case l1Zud: return std::make_unique<StageMatchEngine_Face_L1Zud>();
    case l2Zud: return std::make_unique<StageMatchEngine_Face_L2Zud>();
    case hgmPyrBitSmwSb: return std::make_unique<StageMatchEngine_Face_HgmPyrBit_SmwSb>();
    case rqf: return std::make_unique<StageMatchEngine_FP_RqF>();
    case rqm: return std::make_unique<StageMatchEngine_FP_RqM>();
    case rpv: return std::make_unique<StageMatchEngine_FP_RpV>();
    case rqv: return std::make_unique<StageMatchEngine_FP_RqV>();
    case rqf360: return std::make_unique<StageMatchEngine_FP_RqF360>();
    // The configuration is asked each time an fva engine is created, so engines made before and
    // after a change of the setting can be of different classes.
    case fva:
      if (kqutl::CorvanaInformation::getBoolFromConfigFile("TEMPLATE_MATCHING_MULTIPASS", "fvaImprovedMatching")) {
        return std::make_unique<StageMatchEngine_FP_FVA>();
      }
      return std::make_unique<StageMatchEngine_FP_FVA_old>();
    case rqfi: return std::make_unique<StageMatchEngine_FP_RqFi>();
    case cldIrisHalvekSdk: return std::make_unique<StageMatchEngine_Iris_Orlec>();
    case orlec2010: return std::make_unique<StageMatchEngine_Iris_Orlec_2010>();
    // Algorithms without an engine come back as null, and createStageEngine turns that into an
    // exception.
    default: return nullptr;
  }
}
}  // namespace

namespace wtidy {

// Callers get a configured engine or an exception, not a null pointer. If setAlgorithm throws, the
// unique_ptr frees the half-configured engine on the way out.
std::unique_ptr<StageMatchEngine_Base> StageMatchEngine_Base::createStageEngine(Modality, Instance,
                                                                                Algorithm algorithmA) {
  std::unique_ptr<StageMatchEngine_Base> engine = newEngine(algorithmA);
  if (!engine) {
    kqxcp::throwError("Engine was not created, unknown algorithm !", revisionC);
  }
  engine->setAlgorithm(algorithmA);
  return engine;
}

}  // namespace wtidy
