// The Fylgor7 exports the converter reads engine templates through,
// resolved once on first use.
#pragma once

#include "Fylgor7.h"
#include "RqM.h"

namespace RqF_7::detail {

struct EngineExports {
  decltype(&::DecompressFG6Template) decompress = nullptr;
  decltype(&::FindVuntaQualityMap) qualityMap = nullptr;
  decltype(&::FindVuntaIntegrals) integrals = nullptr;
  decltype(&::FindVuntaMinutiae) minutiae = nullptr;
  decltype(&::RqMReadAngleOfstAndTol) readAngle = nullptr;
  decltype(&::RqMgetCropOffset) cropOffset = nullptr;
  decltype(&::RqMgetRpBClass) rpbClass = nullptr;
};

// The engine's exports; loads libFylgor7.so from beside this library on the
// first call. Throws std::runtime_error "Finger engine not available:
// libFylgor7.so: <loader text>"; a failed load is tried again next time.
// Safe from any thread.
const EngineExports& Engine();

}  // namespace RqF_7::detail
