// The extraction chain run whole on one image, its maps, records and class
// bits as bytes: for repeatability and thread tests.
#pragma once

#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularStages.h"

namespace finger6 {

// The whole chain from the analysis: the singular-point stage (with the
// stages before it), then the period codes, which pull in the candidate
// map, orientation fill, refinement, curvature and period responses.
// Returns the bytes of the output maps, the records and the class bits.
inline std::vector<std::uint8_t> ChainOutputs(std::vector<std::uint8_t>& img, int w, int h, int resolution = 500) {
  Codex codex;
  AnalysisRequest r;
  r.width = std::uint16_t(w);
  r.height = std::uint16_t(h);
  r.resolutionA = std::uint16_t(resolution);
  r.pixels = img.data();
  r.checksum = ImageChecksum(img.data(), std::int64_t(w) * h);
  if (AnalyseImage(codex, r, nullptr, 0, 0) != 0) return {};
  std::vector<std::uint8_t> out;
  try {
    RunSingularStage(codex, 1);
    RunPeriodStage(codex, 1);
    for (int lv = 1; lv <= 3; ++lv)
      for (int key : {36, 48, 49, 56, 129, 37}) {
        const std::uint8_t* b = codex.FindWorkBuffer(lv, key);
        out.insert(out.end(), b, b + codex.level(lv).pixels);
      }
    for (int key : {35, 32, 112, 128, 117, 116, 118}) {
      const std::uint8_t* b = codex.FindWorkBuffer(3, key);
      out.insert(out.end(), b, b + codex.level(3).pixels);
    }
    for (const SingularRecord& s : codex.singularRecords) {
      for (std::int32_t v : {s.x, s.y, std::int32_t(s.type), std::int32_t(s.score), std::int32_t(s.direction)})
        out.push_back(std::uint8_t(v));
    }
    out.push_back(std::uint8_t(codex.classBits));
    out.push_back(std::uint8_t(codex.classBits >> 8));
  } catch (const StageFailure& f) {
    out.assign(1, std::uint8_t(f.code));
  }
  return out;
}

}  // namespace finger6
