// The reload stage of one disk triple in one probe slot: a memory stage that
// a search fills from the triple's storage once, and the flag that says it
// holds the templates of the current search.
// Not locked: a slot's entries belong to the search running in that slot.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <map>
#include <memory>

namespace wtcva {

struct ReloadStagesStruct {
  std::unique_ptr<TemplateMatcherMultipass_Stage> reloadStage;
  bool loaded = false;
};

using ReloadStageMap = std::map<wtidy::BioMetricTriple, ReloadStagesStruct>;

}  // namespace wtcva
