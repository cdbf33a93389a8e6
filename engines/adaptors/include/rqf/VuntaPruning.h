// Ordering engine-7 minutiae so that the ones to keep come first, and the
// measures the orderings use (spacing, centre of mass, core, trimmed centre).
// Stateless; safe from any thread.
#pragma once

#include <cstdint>

#include "rqf/VuntaRecords.h"

namespace rqf {

// Orderings of SortAndTrimVuntaMinutiae: 0 descending spacing, 1 descending
// quality byte, 2 ascending distance to the centre of mass, 3 ascending
// distance to the core, 4 descending combined score.
enum MINUTIA_PRUNING_METHOD : int { kBySpacing, kByQuality, kByCentreOfMass, kByCore, kByCombinedScore };

// The settings of method 4: distance kind 0 |dx| + |dy|, 1 Euclidean (single
// precision, truncated), 2 max, 3 min of |dx| and |dy|; the quality weight
// and the base the distance is subtracted from.
struct PruningSettings {
  int distanceKind = 1;
  int qualityWeight = -4;
  int distanceBase = 400;
};

// Selection sort of n records (and the optional 8-byte neighbour records and
// 18-byte records) by keys; the earliest of equal keys moves forward.
int SortVuntaMinutiaeOnParameter(std::uint8_t* records, int n, std::uint8_t* neighbours, std::uint8_t* extra,
                                 std::int64_t* keys, bool ascending);
// Sum of each minutia's three smallest max(|dx|, |dy|) distances to the others.
int CalculateQuality(const std::uint8_t* records, int n, std::int64_t* spacing);
// -1 (outputs untouched) when n = 0.
int FindVuntaCenterOfMass(const std::uint8_t* records, int n, std::uint16_t& x, std::uint16_t& y);
int GetVuntaCore(const VuntaView& view, std::uint16_t& x, std::uint16_t& y, std::uint8_t& direction, bool& hasCore,
                 bool& hasDirection);
void TrimmedMinutiaCentre(const std::uint8_t* records, int n, int& x, int& y);

// Copies all minutia records of the view into out, orders them (with the
// optional parallel arrays) and returns min(count, maxMinutiae); -1 for a
// method above 4 (records still copied). Throws std::invalid_argument for a
// method-4 distance kind other than 0..3.
// REQUIRES: out holds view.minutiaCount records of 527 bytes.
int SortAndTrimVuntaMinutiae(const VuntaView& view, std::uint8_t* out, int maxMinutiae, std::uint8_t* neighbours,
                             std::uint8_t* extra, int method, const PruningSettings& settings = {});

}  // namespace rqf
