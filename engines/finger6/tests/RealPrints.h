// The real sample prints of ../shared/data, read at run time: the ten-print
// card (WSQ, decoded here), the WSQ reference originals and the synthetic
// SFinGe prints. The normal suite takes every fourth print by name; set
// FINGER6_ALL_REAL_PRINTS=1 for all of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "wsq/Wsq.h"
#include "platform/testsupport.h"

namespace finger6::test {

inline const std::filesystem::path kPrints = platform::testsupport::sampleData("fingerprint");

struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

using NamedPrints = std::vector<std::pair<std::string, Grey>>;

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Binary PGM with maxval 255.
inline Grey ReadPgm(const std::filesystem::path& p) {
  platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(p);
  return Grey{pgm.width, pgm.height, std::move(pgm.pixels)};
}

inline Grey ReadWsq(const std::filesystem::path& p) {
  const wsq::DecodedImage d = wsq::decode(ReadAll(p));
  return Grey{d.width, d.height, d.pixels};
}

inline bool AllRealPrints() {
  const char* v = std::getenv("FINGER6_ALL_REAL_PRINTS");
  return v != nullptr && *v != '\0' && *v != '0';
}

// The card's WSQ images and the reference originals, with the SFinGe prints
// when asked; sorted by name.
inline NamedPrints LoadPrints(bool withSfinge) {
  namespace fs = std::filesystem;
  NamedPrints prints;
  for (const auto& e : fs::directory_iterator(kPrints / "nist_an2k_samples/tpcard_extracted"))
    if (e.path().extension() == ".wsq") prints.push_back({e.path().stem().string(), ReadWsq(e.path())});
  for (const auto& e : fs::directory_iterator(kPrints / "nist_wsq_reference_v2/original"))
    prints.push_back({e.path().stem().string(), ReadPgm(e.path())});
  if (withSfinge)
    for (const auto& e : fs::directory_iterator(kPrints / "nfiq2_sfinge"))
      if (e.path().extension() == ".pgm") prints.push_back({e.path().stem().string(), ReadPgm(e.path())});
  std::sort(prints.begin(), prints.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return prints;
}

// All prints for full runs; every fourth by name in the normal suite.
inline NamedPrints BoundedPrints(NamedPrints prints) {
  if (AllRealPrints()) return prints;
  NamedPrints kept;
  for (std::size_t i = 0; i < prints.size(); i += 4) kept.push_back(std::move(prints[i]));
  return kept;
}

// `g` turned by `degrees` about its centre, then moved by (shift, shift);
// bilinear, white where nothing maps.
inline Grey Moved(const Grey& g, double degrees, int shift) {
  Grey out{g.width, g.height, std::vector<std::uint8_t>(g.pixels.size(), 255)};
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  const double cx = g.width / 2.0, cy = g.height / 2.0;
  auto at = [&](int u, int v) { return double(g.pixels[std::size_t(v) * std::size_t(g.width) + std::size_t(u)]); };
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const double dx = x - shift - cx, dy = y - shift - cy;
      const double sx = cx + c * dx + s * dy, sy = cy - s * dx + c * dy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      if (x0 < 0 || y0 < 0 || x0 + 1 >= g.width || y0 + 1 >= g.height) continue;
      const double fx = sx - x0, fy = sy - y0;
      const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                       fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
      out.pixels[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = std::uint8_t(std::lround(v));
    }
  return out;
}

}  // namespace finger6::test
