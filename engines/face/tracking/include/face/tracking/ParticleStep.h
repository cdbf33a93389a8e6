// One particle-filter step of a tracked face: resample, diffuse, weigh each
// particle by its patch residual outside the learned subspace, confirm the
// best particles with the eye aligner, and decide between a good frame, a
// degraded frame (second search with a wider spread), a search frame (the box
// touched the border) and a lost face. Steps of all trackers of the process
// are serialised; the search-frame counters are process-wide, one per form.
#pragma once

#include "face/tracking/FaceTrack.h"

namespace Calder {

void trackStepColor(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& subspaceMean, ParticleState& state);
void trackStepGray(FaceTrack& track, const TrackerGrayImage& gray, const MatInt& subspaceMean, ParticleState& state);

// Resets a too small estimate to the template width plus 5 pixels, aspect 1,
// and puts every particle on it.
void enforceMinimumScale(MatFloat& estimate, const FaceTrack& track, ParticleState& state);

// Frames spent in the search state, shared by every face of one form.
int32_t& colourLostCount();
int32_t& grayLostCount();

}  // namespace Calder
