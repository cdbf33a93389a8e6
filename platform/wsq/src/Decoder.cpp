#include "wsq/Wsq.h"

#include "StreamParser.h"
#include "SubbandLayout.h"
#include "Wavelet.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace wsq {
namespace detail {
namespace {

std::array<std::size_t, kBlocks> blockSizes(const SubbandLayout& layoutA,
                                            const Quantization& quantizationA) {
  std::array<std::size_t, kBlocks> sizes{};
  for (int b = 0; b < kBlocks; ++b)
    for (int s = kBlockStart[b]; s < kBlockStart[b + 1]; ++s)
      if (quantizationA.q[s] > 0) sizes[b] += static_cast<std::size_t>(layoutA.subbands[s].area());
  return sizes;
}

double dequantize(std::int32_t valueA, double qA, double zA, double centerA) {
  if (valueA == 0) return 0.0;
  if (valueA > 0) return (valueA - centerA) * qA + zA / 2;
  return (valueA + centerA) * qA - zA / 2;
}

// Resolution from a NIST comment: lines of "KEY value", one of them "PPI".
int ppiFromComments(const std::vector<std::string>& commentsA) {
  for (const auto& comment : commentsA) {
    if (comment.rfind("NIST_COM", 0) != 0) continue;
    std::istringstream lines(comment);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("PPI ", 0) != 0) continue;
      char* end = nullptr;
      long ppi = std::strtol(line.c_str() + 4, &end, 10);
      if (end != line.c_str() + 4 && ppi > 0 && ppi < 100000) return static_cast<int>(ppi);
    }
  }
  return -1;
}

}  // namespace
}  // namespace detail

DecodedImage decode(std::span<const std::uint8_t> dataA) {
  using namespace detail;
  SubbandLayout layout;
  ParsedStream stream = parseStream(dataA, [&](const FrameHeader& frame, const Quantization& q) {
    layout = subbandLayout(frame.width, frame.height);
    return blockSizes(layout, q);
  });
  const FrameHeader& frame = stream.frame;
  const int width = frame.width;
  std::vector<double> plane(static_cast<std::size_t>(width) * frame.height, 0.0);
  std::size_t next = 0;
  const Quantization& quant = stream.quantization;
  for (int s = 0; s < kCodedSubbands; ++s) {
    if (!(quant.q[s] > 0)) continue;
    const Rect& r = layout.subbands[s];
    for (int y = 0; y < r.height; ++y) {
      double* row = plane.data() + static_cast<std::size_t>(r.y + y) * width + r.x;
      for (int x = 0; x < r.width; ++x)
        row[x] = dequantize(stream.coefficients[next++], quant.q[s], quant.z[s], quant.binCenter);
    }
  }
  FilterBank bank(stream.filters);
  synthesizePlane(bank, layout, plane, width);
  DecodedImage image;
  image.width = width;
  image.height = frame.height;
  image.ppi = ppiFromComments(stream.comments);
  image.pixels.resize(plane.size());
  for (std::size_t i = 0; i < plane.size(); ++i) {
    double v = std::round(plane[i] * frame.scale + frame.shift);
    image.pixels[i] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return image;
}

}  // namespace wsq
