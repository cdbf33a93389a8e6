/*
 * Constant tables behind the slap stages, with accessors that hand out references, pointers or
 * small copies. Named settings are picked from columns of a stage's row at compile time, except
 * the edge refinement ones, which are read at call time for whichever stage is asked for. The
 * accessors index directly, so callers must pass a stage, preset or template number within the
 * table.
 */
#include "slapsegm/ChainRecords.h"

namespace Nuvx::Slap {
namespace {

// A row's place is its stage number, so the empty rows must stay to keep later ones in place; they
// read as all zeros.
constexpr std::int32_t kStageTable[25][32] = {
    /* 0 */ {0, 254, 14, 22, 6, 6, 99, 0, 0, 18, 2, 0, 7, 0, 3, 0, 0, 0, 0, 70, 6, 9, 650, 0, 0, 35, 21, 0, 0, 0, 0, 0},
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* 21 */ {540, 16, 0, 0, 6, 2},
    {},
    /* 23 */ {58, 48, 5, 2, 8, 34, 4, 24, 0, 18, 12, 18, 14, 11, 16, 18,
              19, 35, 47, 35, 16, 23, 26, 40, 0, 90, 11, 11, 4, 300, 15, 43},
    {}};

constexpr std::int32_t kPoolPresets[6][5] = {
    {7, 62, 88, 62, 63}, {9, 0, 88, 62, 63}, {13, 0, 88, 62, 63}, {6, 0, 9, 0, 0}, {2, 0, 0, 0, 0}, {0, 14, 0, 4, 0}};

// The leading number counts the points in use. The order must match the enum kT1 to kTB in
// CodexAnalysis.cpp, which indexes this table. Left templates aren't exact mirrors of right ones,
// so a change to one side doesn't carry over.
constexpr HandTemplate kTemplates[8] = {
    {4, {{-30, 39}, {0, 0}, {100, 26}, {150, 80}}},     // T1 right
    {4, {{-80, 60}, {0, 0}, {49, 26}, {107, 91}}},      // T2 right
    {4, {{-59, 47}, {0, 0}, {56, 33}, {160, 131}}},     // T3 right
    {4, {{-112, 80}, {-49, 23}, {0, 0}, {70, 50}}},     // T4 left
    {4, {{-140, 70}, {-90, 23}, {0, 0}, {30, 39}}},     // T5 left
    {4, {{-150, 120}, {-58, 29}, {0, 0}, {59, 47}}},    // T6 left
    {2, {{-150, 0}, {0, 0}}},                           // TA thumbs
    {2, {{-80, 0}, {0, 0}}}};                           // TB thumbs

// The values fill the struct by position, so their order must follow its member declarations.
// Columns 26 to 28 are left out here; edgeRefinementSettings reads them.
constexpr DetectionSettings MakeDetectionSettings(const std::int32_t (&r)[32]) {
  return {{r[0], r[1]}, {r[2], r[3]}, r[4],  r[5],  r[6],  r[9],  r[10], {r[11], r[12]}, r[13], r[14], r[15], r[16],
          r[17],        r[18],        r[19], r[20], r[21], r[22], r[23], r[25],          r[29], r[30], r[31]};
}
constexpr DetectionSettings kDetection = MakeDetectionSettings(kStageTable[StageId::SlapAnalysis]);

constexpr LoadSettings MakeLoadSettings(const std::int32_t (&r)[32]) {
  return {r[1], r[2], r[3], r[4], r[5], r[6], r[9], r[10], r[12], r[14], r[19], r[20], r[21], r[22], r[25], r[26]};
}
constexpr LoadSettings kLoad = MakeLoadSettings(kStageTable[StageId::Load]);

constexpr RidgeMapSettings kRidgeMap{kStageTable[StageId::RidgeMap][0], kStageTable[StageId::RidgeMap][1]};

}  // namespace

const DetectionSettings& detectionSettings() { return kDetection; }
const std::int32_t* stageRow(int stageA) { return kStageTable[stageA]; }
const LoadSettings& loadSettings() { return kLoad; }
const RidgeMapSettings& ridgeMapSettings() { return kRidgeMap; }
// Looked up per call because the refiners pass the current stage, which changes between the region
// map and the analysis.
EdgeRefinementSettings edgeRefinementSettings(int stageA) {
  const std::int32_t* r = kStageTable[stageA];
  return {r[26], r[27], r[28]};
}
const std::int32_t* poolPreset(int presetA) { return kPoolPresets[presetA]; }
const HandTemplate& handTemplate(int indexA) { return kTemplates[indexA]; }

}  // namespace Nuvx::Slap
