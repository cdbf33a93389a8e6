// Maps the raw quality measures of an enrolled image through their
// calibration curves to scores in (0, 1] and fuses selected scores by the
// maximum rule into group scores and the overall quality. One object serves
// one mapping; not safe for concurrent use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Orlec2007.h"
#include "QualityTables.h"
#include "ScoreMapping.h"

namespace orlec {

// Slots: 0 overall, 1..3 groups, 4 the groups combined, 5..17 the measures
// (see QualitySlotName), 18 isOverExposed, 19 usableBits.
class IrisQuality {
public:
  explicit IrisQuality(const QualityTableSet& tablesA);
  IrisQuality(const IrisQuality&) = delete;
  IrisQuality& operator=(const IrisQuality&) = delete;
  ~IrisQuality();

  // False for slots 0..4; slots above 19 are ignored.
  bool setRawMeasure(int slotA, float valueA);
  // False (scores reset to -1) when a slot's curve is missing or the
  // computation fails; the reason goes to standard output.
  bool mapQualityScores();
  // 2^-curve value for slots 0..17 (negatives unchanged), 1 or 0 for 18, the
  // bit count for 19, -1 otherwise.
  float score(int slotA) const;

private:
  struct Record {
    std::array<float, 18> values;
    int32_t overExposed;
    int32_t usableBits;
    void reset();
  };
  void computeScores();

  Record scoresM;
  Record rawM;
  std::array<float, 18> overallSelectionM;
  RovuZO::ScoreFusion groupFusionM;
  RovuZO::ScoreFusion combinationFusionM;
  std::array<std::unique_ptr<RovuZO::ScoreMapper>, kQualitySlots> mappersM;
};

// Routes the raw record through an IrisQuality built on the tables and
// writes the mapped record; the overall score, or -1 (output untouched)
// when the mapping failed.
float MapQualityScores(const QualityTableSet& tablesA, const HalvekQualityMeasures& inA, HalvekQualityMeasures& outA);

}  // namespace orlec
