// Operations on format-7 records shared by the readers and the neighbourhood
// matcher: the record centre, the split of a direction against the centre and
// the eight sector neighbours of every minutia. Stateless.
#pragma once

#include <span>
#include <utility>

#include "finger6/MinutiaRecord.h"

namespace finger6 {

// Mean of the minutiae inside the bounding box shrunk by 5 % of (extent + 10)
// on each side; (255, 254) when none lies inside.
std::pair<int, int> MinutiaeCentre(std::span<const RecordMinutia> minutiae);

// Sets PA, PD and PR of m from its position and direction (0..80) against
// the centre.
void SplitDirection(int centreX, int centreY, int offset, int direction, RecordMinutia& m);

// Chooses up to one neighbour per 45-degree sector for every minutia; the
// indices are always rewritten, the words unless keepWords.
void RebuildNeighbours(MinutiaRecord& record, bool keepWords);

}  // namespace finger6
