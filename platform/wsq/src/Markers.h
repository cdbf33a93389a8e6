// Marker codes and the segment contents shared by the decoder and the encoder.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace wsq::detail {

enum Marker : std::uint16_t {
  kSoi = 0xFFA0,
  kEoi = 0xFFA1,
  kSof = 0xFFA2,
  kSob = 0xFFA3,
  kDtt = 0xFFA4,
  kDqt = 0xFFA5,
  kDht = 0xFFA6,
  kDri = 0xFFA7,
  kCom = 0xFFA8,
  kRst0 = 0xFFB0,
  kRst7 = 0xFFB7,
};

inline constexpr int kSubbands = 64;
inline constexpr int kCodedSubbands = 60;
inline constexpr int kBlocks = 3;
// First subband of each block, and the end of the last.
inline constexpr std::array<int, kBlocks + 1> kBlockStart{0, 19, 52, 60};

struct FrameHeader {
  int black = 0;
  int white = 255;
  int height = 0;
  int width = 0;
  double shift = 0;  // mean of the image
  double scale = 1;  // divisor that normalised the image
  int encoderVersion = 2;
  int software = 0;
};

struct Quantization {
  double binCenter = 0.44;
  std::array<double, kSubbands> q{};  // bin widths; 0: subband not coded
  std::array<double, kSubbands> z{};  // zero-bin widths
};

// Analysis filters, full length, centred at index length / 2 (odd) or
// between length / 2 - 1 and length / 2 (even).
struct Filters {
  std::vector<double> lowpass;
  std::vector<double> highpass;
};

}  // namespace wsq::detail
