// Synthetic slaps from the seeded numpy generator beside the tests, and
// the ten-print card's slaps decoded from the shared sample data.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CardFingertips.h"
#include "ToolkitTestSupport.h"
#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace slap_testing {

// One drawn finger: centre, full width across and length along the finger,
// tilt of its top edge in degrees (y downwards), and how far above the
// centre its ridges' core lies (share of the length).
struct DrawnFinger {
  double cx, cy, across, along, tilt;
  double core = 0.1;

  // The upright box's corners rotated into the image: its axis-aligned bounds.
  void bounds(double& x0A, double& y0A, double& x1A, double& y1A) const {
    const double t = tilt * 3.14159265358979 / 180.0, c = std::cos(t), s = std::sin(t);
    const double hx = std::fabs(across / 2 * c) + std::fabs(along / 2 * s);
    const double hy = std::fabs(across / 2 * s) + std::fabs(along / 2 * c);
    x0A = cx - hx;
    x1A = cx + hx;
    y0A = cy - hy;
    y1A = cy + hy;
  }
};

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

inline GreyImage syntheticSlap(unsigned seedA, int widthA, int heightA, const std::vector<DrawnFinger>& fingersA,
                               double noiseA = 6.0) {
  const auto path = std::filesystem::temp_directory_path() / ("slap_synth_" + std::to_string(::getpid()) + ".raw");
  std::ostringstream input;
  input << seedA << ' ' << widthA << ' ' << heightA << ' ' << path.string() << ' ' << noiseA << '\n';
  for (const DrawnFinger& f : fingersA)
    input << f.cx << ' ' << f.cy << ' ' << f.across << ' ' << f.along << ' ' << f.tilt << ' ' << f.core << '\n';
  toolkit_testing::runPythonScript(std::string(STATION_SOURCE_DIR) + "/engines/slapsegm/tests/synthetic_slap.py",
                                   input.str());
  GreyImage image{widthA, heightA, {}};
  std::ifstream in(path, std::ios::binary);
  image.pixels.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(path);
  return image;
}

// Four fingers of a 500 ppi slap side by side, each tilted by the given angle.
inline std::vector<DrawnFinger> fourFingers(double tiltA) {
  std::vector<DrawnFinger> fingers;
  const double xs[4] = {350, 660, 970, 1280}, ys[4] = {560, 460, 480, 600};
  for (int k = 0; k < 4; ++k) fingers.push_back({xs[k], ys[k], 250, 640, tiltA, 0.1});
  return fingers;
}

inline GreyImage decodeWsq(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  const wsq::DecodedImage decoded = wsq::decode(data);
  return GreyImage{decoded.width, decoded.height, decoded.pixels};
}

}  // namespace slap_testing
