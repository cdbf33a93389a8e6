// The 128-bit sample id: a high and a low unsigned 64-bit half, high first
// in memory. Ordered by the high half, then the low half. A 64-bit sample id
// is the low half with a high half of 0. A plain value.
#pragma once

#include "core/KQtypes.h"

struct KQuint128 {
  KQuint64 high = 0;
  KQuint64 low = 0;

  KQuint128() = default;
  KQuint128(KQuint64 highA, KQuint64 lowA) : high(highA), low(lowA) {}

  bool operator==(const KQuint128& otherA) const { return high == otherA.high && low == otherA.low; }
  bool operator<(const KQuint128& otherA) const {
    return high != otherA.high ? high < otherA.high : low < otherA.low;
  }
};
