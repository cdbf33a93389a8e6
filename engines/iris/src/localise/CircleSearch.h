// Circle searches of the localisation: the iris circle from a start point,
// coarse to fine over radial steps of ring sums, and the pupil circle inside
// a known iris circle (or near a known pupil) over steps of ring means.
// They write the circle fields of the eye record in place and never fail:
// without a positive score a circle keeps its start values.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Moves applied to image and mask by a recentring (new minus old).
struct ImageShift {
  int column = 0;
  int row = 0;
};

// Box height and width in units of 8 pixels (at most 24 and 32); start
// (320, 220). With recentreA set, and irisY not -100 at entry, moves image
// and mask so that the iris lies near (320, 240). hintIrisRadiusA is clamped
// to 48..140 in place, and moved to centre the search on the circle found
// when that lies on the edge of the radii searched (up to three times).
// False, with the edge circle in the record, when it stays on the edge: a
// localisation failure.
[[nodiscard]] bool FindIrisCircle(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA, int boxHeightA,
                    int boxWidthA, ImageShift& shiftA, bool recentreA);

// As FindIrisCircle with the pupil steps taken as absolute values.
[[nodiscard]] bool FindIrisCircleAnyPolarity(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA,
                               int boxHeightA, int boxWidthA, ImageShift& shiftA, bool recentreA);

// Starts at the record's centre ((320, 240) when both are 0), searches
// +-min(240, box) pixels and ring radii around minRadius..maxRadius; recentres
// only while both shift outputs are 0. Always true: its edges are the caller's.
[[nodiscard]] bool FindIrisCircleFromHint(HalvekEye& eyeA, uint8_t* imageA, uint8_t* maskA, int32_t& hintIrisRadiusA,
                            int boxHeightA, int boxWidthA, ImageShift& shiftA, bool recentreA, int minRadiusA,
                            int maxRadiusA);

// The pupil inside the record's iris circle; writes the pupil circle and
// pupilEdge. absoluteA scores bright pupils like dark ones.
void FindPupilCircle(HalvekEye& eyeA, const uint8_t* imageA, const uint8_t* maskA, bool absoluteA);

// The pupil near the record's current pupil circle.
void RefinePupilCircle(HalvekEye& eyeA, const uint8_t* imageA, const uint8_t* maskA, bool absoluteA);

// Grey just outside the circle on both sides over grey just inside, plus 1.
float MeasureIrisEdge(const uint8_t* imageA, int radiusA, int centreXA, int centreYA);

// exp(-(dx^2 + dy^2) / 600) rounded to six decimals, for any displacement.
float CentreWeight(int dxA, int dyA);

}  // namespace orlec
