// The extraction chain as far as it is built, for the real-print tests and
// the bench: what stages 6, 8, 10, 11 and 12 would give is planted (no
// candidates, stage 7's orientation as the refined one, no curvature, no
// disagreement). Provisional until those stages exist.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/OutputStage.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Stages.h"

namespace finger6::test {

// A top-down 8-bit DIB of width x height grey pixels at 19685 pixels per
// metre (499 dpi).
inline std::vector<std::uint8_t> GreyDib(int width, int height, const std::vector<std::uint8_t>& pixels) {
  const int stride = (width + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(1064 + std::size_t(stride) * std::size_t(height), 0);
  auto put = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
  };
  put(0, 40), put(4, std::uint32_t(width)), put(8, std::uint32_t(-height)), put(24, 19685), put(28, 19685);
  dib[12] = 1, dib[14] = 8;
  for (int i = 0; i < 256; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = std::uint8_t(i);
  for (int y = 0; y < height; ++y)
    std::copy_n(&pixels[std::size_t(y) * std::size_t(width)], width, &dib[1064 + std::size_t(y) * std::size_t(stride)]);
  return dib;
}

struct ProvisionalResult {
  std::int32_t code = 0;
  std::vector<std::uint8_t> body;  // the packed template body
};

// Stages 2 to 5 of a DIB through the extractor, the outputs of the stages
// not built yet (6, 8, 10, 11, 12) planted, then stages 7, 14, 15 and 16 to
// 22; the packed template body.
inline ProvisionalResult ExtractProvisional(const std::vector<std::uint8_t>& dib) {
  ProvisionalResult out;
  ImageExtractor ex;
  std::vector<std::uint8_t> slotBytes(kTemplateHeaderBytes + kMaxBodyBytes);
  const ExtractImage image{1, dib.data()};
  TemplateSlot slot{0, slotBytes.data()};
  ex.keepCodexBuffers = true;
  out.code = ex.Run(1, &image, &slot, 1024, 1024);
  if (out.code != 0) return out;
  Codex& codex = ex.codex();
  const std::uint16_t workWidth = std::uint16_t(codex.level(0).width), workHeight = std::uint16_t(codex.level(0).height);
  try {
    RunForegroundStage(codex);
    auto fill = [&](int key, int lv, std::uint8_t v) {
      std::uint8_t* b = codex.WorkBuffer(key, lv);
      if (b == nullptr) b = codex.AcquireWorkBuffer(key, lv);
      std::fill_n(b, codex.level(lv).pixels, v);
    };
    fill(129, 3, 0);
    fill(37, 3, 0);
    RunReliabilityStage(codex, 1);
    for (int lv = 1; lv <= 3; ++lv) {
      std::copy_n(codex.WorkBuffer(34, lv), codex.level(lv).pixels, codex.AcquireWorkBuffer(36, lv));
      fill(48, lv, 0);
      fill(49, lv, 0);
      fill(129, lv, 0);
    }
    RunPeriodStage(codex, 1);
    fill(117, 3, 0);
    RunOutputStage(codex);
  } catch (const StageFailure& f) {
    out.code = f.code;
    return out;
  }
  TemplateSections t = CollectTemplateSections(codex, workWidth, workHeight);
  out.body.resize(PackTemplateSections(t));
  WriteTemplate(t, out.body);
  return out;
}

}  // namespace finger6::test
