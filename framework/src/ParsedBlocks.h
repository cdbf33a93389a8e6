// The blocks of one parsed gallery data entry; owns and deletes the blocks.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/KQuint128.h"
#include "framework/TemplateBlockImp.h"

#include <vector>

namespace wtidy::detail {

struct ParsedBlocks {
  std::vector<BioMetricTriple> triples;
  std::vector<TemplateBlockImp*> blocks;
  std::vector<KQuint128> sampleIds;
  ParsedBlocks() = default;
  ParsedBlocks(const ParsedBlocks&) = delete;
  ParsedBlocks& operator=(const ParsedBlocks&) = delete;
  ~ParsedBlocks() {
    for (auto* block : blocks) delete block;
  }
};

}  // namespace wtidy::detail
