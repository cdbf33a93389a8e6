/*
 * Writes lists of small test minutiae as RqF templates and reads such templates back. Writing
 * builds engine records, sizes a buffer for the limited count and lets the converter fill it,
 * reporting failure as an empty result. Reading first locates the record block and then undoes the
 * coordinate doubling. The only state kept between calls is one work area per thread.
 */
#include "TestFingerModule.h"

#include "VuntaFixture.h"
#include "rqf/Fg7Conversion.h"
#include "rqf/RqFFormat.h"

#include <algorithm>
#include <cstdint>

namespace fingertest {

Bytes rqfTemplate(const std::vector<Minutia>& minutiaeA, bool probeA, int flavourA, int maxMinutiaeA, int widthA,
                  int heightA, int angleOffsetA) {
  if (minutiaeA.empty()) return {};
  rqf::EnvelopeFacts facts;
  if (angleOffsetA >= 0) {
    facts.angleUsed = 1;
    facts.angleOffset = static_cast<std::int16_t>(angleOffsetA);
  }
  std::vector<rqftest::EngineMinutia> engine;
  for (const Minutia& m : minutiaeA) engine.push_back({2 * m.x, 2 * m.y, 40, m.angle % 180});
  const rqftest::VuntaFixture records(engine, {}, 64, 64);
  // The limit is brought into range before the buffer is sized from it, so a request of 0 becomes
  // 3.
  const int kept = std::clamp(maxMinutiaeA, 3, rqf::GetMinutiaLimitForFlavor(flavourA));
  const int capacity = probeA ? rqf::GetProbeTemplateSize(flavourA, kept) : rqf::GetGalleryTemplateSize(flavourA, kept);
  if (capacity <= 0) return {};
  Bytes out(static_cast<std::size_t>(capacity), 0);
  thread_local rqf::Fg7Work work;  // the stages' workers convert in parallel
  int size = 0;
  if (rqf::WriteRqFFromVunta(records.view(), facts, {flavourA, probeA, kept, widthA, heightA}, {}, work, out.data(),
                             &size) != 0) {
    return {};
  }
  out.resize(static_cast<std::size_t>(size));
  return out;
}

bool rqfMinutiae(const unsigned char* dataA, unsigned sizeA, std::vector<Minutia>& outA) {
  if (dataA == nullptr || sizeA < static_cast<unsigned>(rqf::kGalleryHeaderSize)) return false;
  const unsigned count = rqf::ReadU16(dataA + rqf::kMntCountAt);
  const unsigned char* records = dataA + rqf::kGalleryHeaderSize;
  if ((dataA[rqf::kVersionAt] & rqf::kVersionProbe) != 0) {
    const unsigned sampleSize = rqf::kProbeHeaderSize + 4u * count;
    const unsigned stride = 796u + 12u * count;
    records = nullptr;
    // Samples lie one stride apart, 916 bytes for 10 minutiae; the first whose stored rotation is
    // 0 is taken, and the bound keeps its header and records inside the data.
    for (unsigned at = 0; at + sampleSize <= sizeA && records == nullptr; at += stride) {
      if (rqf::ReadU16(dataA + at + rqf::kPreRotDegsAt) == 0) records = dataA + at + rqf::kProbeHeaderSize;
    }
    if (records == nullptr) return false;
  } else if (rqf::kGalleryHeaderSize + 4u * count > sizeA) {
    return false;
  }
  outA.clear();
  for (unsigned i = 0; i < count; ++i) {
    int x = 0, y = 0;
    rqf::UnpackPair(records + 4 * i, x, y);
    // Codes run against the engine's direction: code 30 gives 120, and code 0 gives 0 because the
    // last modulo turns 90 into 0.
    const int code = (records[4 * i + 3] & 0x7F) % 90;
    outA.push_back({static_cast<unsigned char>(x / 2), static_cast<unsigned char>(y / 2),
                    static_cast<unsigned char>(2 * ((90 - code) % 90))});
  }
  std::sort(outA.begin(), outA.end());
  return true;
}

}  // namespace fingertest
