// Sequential Karhunen-Loeve update of a tracked face's appearance model: folds
// a batch of patches (one per column, read column after column) into the mean
// patch, the orthonormal basis and its singular values, with a forgetting
// factor on the old model.
#pragma once

#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {

struct SubspaceModel {
  MatFloat basis;          // N x b; no rows before the first update
  MatInt singularValues;   // b x 1
  MatInt mean;             // patch shape, N cells
  float sampleCount = 0;   // effective number of patches behind the model
};

// The inputs are copies the update owns; the outputs may be the caller's
// fields that the inputs were copied from.
void updateSubspace(MatInt batch, MatFloat basis, MatInt singularValues, MatInt mean, float sampleCount,
                    float forgetting, MatFloat& newBasis, MatInt& newSingularValues, MatInt& newMean,
                    float& newSampleCount);

// The same on a model record, replaced in place.
void updateSubspace(const MatInt& batch, SubspaceModel& model, float forgetting);

}  // namespace Calder
