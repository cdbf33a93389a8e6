// Grey-scale fingerprint image codec: wavelet scalar quantisation (WSQ).
// Decoding takes any conforming stream (several Huffman tables, restart
// markers, filters of even or odd length); encoding writes the 7/9-tap
// form with bin widths chosen for a target bit rate. Failures throw
// wsq::Error naming what failed and at which byte offset. The functions
// keep no state between calls and are safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace wsq {

class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Sides above this are refused before any allocation.
inline constexpr int kMaxSide = 16384;

struct DecodedImage {
  int width = 0;
  int height = 0;
  int depth = 8;
  int ppi = -1;  // from a "PPI" line of a NIST comment, else -1
  bool lossy = true;
  std::vector<std::uint8_t> pixels;  // width * height grey bytes, row by row
};

DecodedImage decode(std::span<const std::uint8_t> dataA);

struct EncodeParams {
  double bitRate = 0.75;     // bits per pixel; must be finite and positive
  int ppi = -1;              // written in a NIST comment when positive
  int restartInterval = 0;   // 0: no restart markers
};

// REQUIRES: pixelsA.size() == widthA * heightA.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> pixelsA, int widthA,
                                 int heightA, const EncodeParams& paramsA);

}  // namespace wsq
