#include "PipelineRecordChecks.h"

#include "CallFrame.h"

#include "framework/IdRecordImp.h"
#include "framework/MultipassConfig.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/Types.h"

#include <set>

namespace cvb {
namespace {

using wtidy::Types;

// The block algorithm a stage compares: the RqF variants compare rqf blocks.
wtidy::Algorithm blockAlgorithm(wtidy::Algorithm algorithmA) {
  if (algorithmA == wtidy::rqfi || algorithmA == wtidy::rqf360) return wtidy::rqf;
  if (algorithmA == wtidy::orlec2010) return wtidy::cldIrisHalvekSdk;
  return algorithmA;
}

std::string joined(const std::set<std::string>& namesA) {
  std::string text;
  for (const std::string& name : namesA) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

const char* partsText(const wtidy::TemplateBlockImp& blockA) {
  const bool gallery = blockA.gallerySize() != 0, probe = blockA.probeSize() != 0;
  if (gallery && probe) return "gallery and probe data";
  if (gallery) return "gallery data only";
  return probe ? "probe data only" : "no data";
}

// Whether the block holds what the stage compares for the role; the rqfi
// stage also takes a probe's gallery part.
bool comparable(const wtidy::TemplateBlockImp& blockA, wtidy::Algorithm stageAlgorithmA, RecordRole roleA) {
  if (roleA == RecordRole::reference) return blockA.gallerySize() != 0;
  return blockA.probeSize() != 0 || (stageAlgorithmA == wtidy::rqfi && blockA.gallerySize() != 0);
}

}  // namespace

void requireComparableRecord(const wtcva::MultipassConfig& configA, const wtidy::IdRecordImp& recordA,
                             RecordRole roleA, const std::string& roleNameA) {
  if (configA.getNumberOfStages() == 0) return;
  std::set<wtidy::Modality> staged;
  std::set<std::string> stagedNames;
  for (const auto& stage : configA.stages) {
    staged.insert(stage.modality);
    stagedNames.insert(Types::modality2Text(stage.modality));
  }
  std::set<std::string> heldNames;
  bool modalityHeld = false;
  for (const auto& key : recordA.getTemplateKeys(wtidy::anyModality, wtidy::anyInstance)) {
    heldNames.insert(Types::modality2Text(key.modality));
    modalityHeld = modalityHeld || staged.count(key.modality) != 0;
  }
  if (!modalityHeld) {
    refuse(1, "The " + roleNameA + " holds no templates of the pipeline's modalities: the pipeline compares " +
                  joined(stagedNames) + ", the " + roleNameA + " holds " + joined(heldNames) + ".");
  }
  std::set<std::string> needed;
  std::set<std::string> held;
  for (const auto& stage : configA.stages) {
    const wtidy::Algorithm algorithm = blockAlgorithm(stage.algorithm);
    needed.insert(Types::algorithm2Text(algorithm));
    for (const auto& key : recordA.getTemplateKeys(stage.modality, stage.instance)) {
      const wtidy::TemplateBlockImp* block = recordA.getTemplateBlock(key, algorithm, false);
      if (block == nullptr) continue;
      if (comparable(*block, stage.algorithm, roleA)) return;
      held.insert(Types::algorithm2Text(algorithm) + " (" + Types::instance2Text(key.instance) + ") with " +
                  partsText(*block));
    }
  }
  for (const auto& key : recordA.getTemplateKeys(wtidy::anyModality, wtidy::anyInstance)) {
    const wtidy::TemplateImp* templ = recordA.getTemplateByKey(key);
    if (templ == nullptr) continue;
    for (const auto& [algorithm, block] : templ->templateBlockMap()) {
      if (block && needed.count(Types::algorithm2Text(algorithm)) == 0) {
        held.insert(Types::algorithm2Text(algorithm) + " (" + Types::instance2Text(key.instance) + ") with " +
                    partsText(*block));
      }
    }
  }
  const char* part = roleA == RecordRole::probe ? "probe" : "gallery";
  refuse(14, "The " + roleNameA + " holds no " + part + " data the pipeline compares: the pipeline needs " + part +
                 " data of " + joined(needed) + " blocks at its instances, the " + roleNameA + " holds " +
                 joined(held) + " (a " + (roleA == RecordRole::probe ? "probe is created as type 2 or 3" :
                                                                      "reference is created as type 1 or 3") +
                 ").");
}

}  // namespace cvb
