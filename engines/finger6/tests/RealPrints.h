// The real sample prints of ../shared/data, read at run time: the ten-print
// card (WSQ, decoded here), the WSQ reference originals and the synthetic
// SFinGe prints. The normal suite takes every fourth print by name; set
// FINGER6_ALL_REAL_PRINTS=1 for all of them.
#pragma once

#include <algorithm>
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

namespace finger6::test {

inline const std::filesystem::path kPrints = std::filesystem::path(STATION_SHARED_DATA_DIR) / "fingerprint";

struct Grey {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

using NamedPrints = std::vector<std::pair<std::string, Grey>>;

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Binary PGM with maxval 255 and no comments.
inline Grey ReadPgm(const std::filesystem::path& p) {
  const std::vector<std::uint8_t> bytes = ReadAll(p);
  std::istringstream head(std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 64)));
  std::string magic;
  int maxval = 0;
  Grey g;
  head >> magic >> g.width >> g.height >> maxval;
  g.pixels.assign(bytes.begin() + std::ptrdiff_t(std::size_t(head.tellg()) + 1), bytes.end());
  return g;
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

}  // namespace finger6::test
