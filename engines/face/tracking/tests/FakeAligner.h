// An eye aligner for tracker tests: records what it is asked and answers
// with a set score, box and yaw.
#pragma once

#include <vector>

#include "face/tracking/FaceTrack.h"

namespace Calder::testing {

class FakeAligner : public EyeAligner {
 public:
  // With a width, every candidate becomes a square of that width centred on
  // (x, y) with the set yaw and roll 5.
  int32_t AlignCandidate(const uint8_t*, int32_t, int32_t, PositionDorn& candidate) override {
    seen.push_back(candidate);
    if (width > 0) {
      candidate.rect = {x - width / 2, y - width / 2, x - width / 2 + width, y - width / 2 + width};
      candidate.pose.yaw = yaw;
      candidate.pose.roll = 5;
    }
    return score;
  }
  int32_t score = 0;
  int32_t width = 0;
  int32_t yaw = 0;
  int32_t x = 100, y = 80;
  std::vector<PositionDorn> seen;
};

}  // namespace Calder::testing
