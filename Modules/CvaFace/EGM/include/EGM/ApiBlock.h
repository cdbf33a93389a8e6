// One compared block of a face template for score visualisation: its
// rectangle in eye distances from the face's reference point, and its score.
#pragma once

namespace kqegm {

struct ApiBlock {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float score = 0;
};

}  // namespace kqegm
