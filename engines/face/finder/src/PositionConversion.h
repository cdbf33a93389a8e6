// Conversions between the exported face and the detector's candidate
// record, and the check of an image header before the finder reads it.
#pragma once

#include <cstdint>

#include "Calder/Face2D.h"
#include "Calder/VoltraImage.h"
#include "Face2DRecord.h"
#include "face/finding/PositionRecords.h"

namespace Calder {

inline FinderRect ToFinderRect(const CldVoltraRectangle& r) { return {r.left, r.top, r.right, r.bottom}; }
inline CldVoltraRectangle ToVoltraRect(const FinderRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Rectangle, pose as it stands (yaw not coded) and the face's first
// numLandmarks points (at most 8); the rest 0.
SPositionVOLTRA PositionFromFace2D(const Face2DRecord& face);
// A face of the record's rectangle, pose and 8 points; every other field 0.
Face2DRecord Face2DFromPosition(const SPositionVOLTRA& record);

// Writes a candidate into a face as the finder's merge does: the score only
// when not negative, the three sub-scores, rectangle, pose (yaw decoded),
// numLandmarks = landmarks and their points and scores. Tracking fields stay.
void WriteCandidate(const PositionDorn& candidate, int32_t landmarks, Face2DRecord& face);
// The candidate record of a face (yaw coded); points and scores past
// numLandmarks 0.
PositionDorn CandidateFromFace(const Face2DRecord& face);

// The sides and pixel count the finder works on: each side 1..32,767 and at
// most 2^28 pixels, so Q10 geometry and int32 sizes cannot overflow.
bool ImageSizeAccepted(int32_t width, int32_t height);
// Pixel sizes read: 1 (grey), 3 and 4 (colour, a fourth byte skipped).
bool PixelSizeAccepted(int32_t bytesPerPixel);

}  // namespace Calder
