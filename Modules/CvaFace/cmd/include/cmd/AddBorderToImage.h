// A copy of an image inside a border that repeats the nearest edge pixels.
#pragma once

namespace wtimg {
class Image;
}

namespace kqcmd {

class AddBorderToImage {
public:
  // A new byte image (owned by the caller) borderA pixels larger on each
  // side, source pixel (x, y) at (x + borderA, y + borderA), with the same
  // channel count and image id. Grey and three-channel images only; others
  // and a negative border throw kqxcp::Exception.
  static wtimg::Image* addBorderToImage(const wtimg::Image* imageA, int borderA);
};

}  // namespace kqcmd
