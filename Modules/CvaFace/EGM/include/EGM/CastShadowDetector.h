// Cast-shadow score of a 256 x 256 grey face image: the difference of the
// mean brightness of its left and right halves inside a face mask. No
// state; safe for concurrent use. Refusals throw kqxcp::Exception.
#pragma once

namespace wtimg {
class Image;
}

namespace kqegm {

class CastShadowDetector {
public:
  // A half whose mask has no set pixel has the mean 0.
  float calculateShadowScore(const wtimg::Image* imageA, const wtimg::Image* maskA) const;
};

}  // namespace kqegm
