#include "framework/StageMatchEngine_Base.h"

#include "FrameworkError.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::unique_ptr<wtidy::StageMatchEngine_Base> newEngine(wtidy::Algorithm) { return nullptr; }
}  // namespace

namespace wtidy {

std::unique_ptr<StageMatchEngine_Base> StageMatchEngine_Base::createStageEngine(Modality, Instance,
                                                                                Algorithm algorithmA) {
  std::unique_ptr<StageMatchEngine_Base> engine = newEngine(algorithmA);
  if (!engine) {
    WT_THROW("Engine was not created, unknown algorithm !", "wtidy::StageMatchEngine_Base::createStageEngine");
  }
  engine->setAlgorithm(algorithmA);
  return engine;
}

}  // namespace wtidy
