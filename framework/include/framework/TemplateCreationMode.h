// How thoroughly templates are made; handed unchanged to every locator and
// template generator of enrolment processing, each of which decides which
// values it accepts.
#pragma once

namespace wtcva {

enum TemplateCreationMode : int {
  TemplateCreationModeAccurateC = 1,
  TemplateCreationModeFastC = 2,
  TemplateCreationModeAdaptationC = 3,
  // Aligned face images (illumination-model data).
  TemplateCreationModeAlignedFaceImageC = 4,
};

}  // namespace wtcva
