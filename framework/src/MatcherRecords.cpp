#include "framework/MatcherRecords.h"

namespace wtcva {

SlotWorkingObject::~SlotWorkingObject() = default;

}  // namespace wtcva
