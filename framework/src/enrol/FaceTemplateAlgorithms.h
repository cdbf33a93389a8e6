// Which face algorithms need which part of the face template generator:
// the command engine, the script's feature extractions, the pyramid
// adaptation engine. Also the texts of the engines this build lacks.
#pragma once

#include "framework/Types.h"

#include <initializer_list>

namespace wtcva::faceAlgorithms {

using wtidy::Algorithm;

// The algorithms whose templates need the command engine.
inline constexpr std::initializer_list<Algorithm> scriptC = {
    wtidy::hgm,        wtidy::fHgm,       wtidy::lfaIlmSb,   wtidy::hgmRaw,    wtidy::hgmFloat, wtidy::hgmByte,
    wtidy::cca,        wtidy::fHgmRaw,    wtidy::hgmPyr,     wtidy::vfa3,      wtidy::hgmPyrRaw, wtidy::hgmPyrByte,
    wtidy::hgmPyrFloat, wtidy::hgmPyrBit, wtidy::l3Zud,      wtidy::l1Zud,     wtidy::l2Zud,    wtidy::hgmPyrBitSmwSb};
// The algorithms made from the script's graph feature extraction.
inline constexpr std::initializer_list<Algorithm> hgmFeatureExtractionC = {
    wtidy::hgmRaw, wtidy::hgm, wtidy::hgmByte, wtidy::hgmFloat, wtidy::fHgm, wtidy::fHgmRaw, wtidy::cca, wtidy::vfa3};
// The algorithms made from the script's pyramid features (18 to 25).
inline constexpr std::initializer_list<Algorithm> pyramidFeatureC = {
    wtidy::hgmPyrRaw, wtidy::hgmPyrByte, wtidy::hgmPyrFloat, wtidy::hgmPyrBit,
    wtidy::l3Zud,     wtidy::l1Zud,      wtidy::l2Zud,       wtidy::hgmPyrBitSmwSb};
// The pyramid algorithms adapted by the adaptation engine (19 to 25).
inline constexpr std::initializer_list<Algorithm> pyramidAdaptedC = {
    wtidy::hgmPyrByte, wtidy::hgmPyrFloat, wtidy::hgmPyrBit, wtidy::l3Zud,
    wtidy::l1Zud,      wtidy::l2Zud,       wtidy::hgmPyrBitSmwSb};

inline bool holdsAny(const wtidy::AlgorithmMap& mapA, std::initializer_list<Algorithm> algorithmsA) {
  for (Algorithm algorithm : algorithmsA)
    if (mapA.count(algorithm) != 0) return true;
  return false;
}

// The command engine (and its illumination-model step) is needed for a
// script algorithm, for lfa or lfaLowRes at the model's eye positions, and
// for the illumination-model outputs.
inline bool needsCommandEngine(const wtidy::AlgorithmMap& mapA, bool lfaUsesIlmEyeposA, bool sireIlmA) {
  return holdsAny(mapA, scriptC) || (lfaUsesIlmEyeposA && holdsAny(mapA, {wtidy::lfa, wtidy::lfaLowRes})) ||
         sireIlmA;
}

}  // namespace wtcva::faceAlgorithms
