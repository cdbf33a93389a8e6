// Stage 22: the output resolution and the block mask. With full extraction
// the pyramid moves from the work resolution to the output size (10/7),
// carrying the level-1 feature map, minutiae and neighbourhood mark across;
// then the level-3 blocks mostly marked as background in the level-1
// feature map are run-coded into the block mask section. The Codex's
// sections and results then fill the template body.
#pragma once

#include "finger6/extract/TemplateBody.h"

namespace finger6 {

class Codex;

// Runs stage 21 when 179 of level 1 is missing. codex.blockMaskSection
// holds the section afterwards; -1 when the new arena cannot be had.
void RunOutputStage(Codex& codex);

// The template sections of a finished extraction: header fields, the
// minutiae of 176, the neighbourhood and block mask sections. No singular
// points, links or section 180 come from the stages built here.
TemplateSections CollectTemplateSections(const Codex& codex, std::uint16_t workWidth, std::uint16_t workHeight);

}  // namespace finger6
