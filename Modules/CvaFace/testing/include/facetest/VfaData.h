// Seeded VFA model files for the VFA engine's tests: LFA-VFA data (10 basis
// faces of a synthetic pattern, a subspace of 24 coefficients) and HGM-VFA
// data (20 basis vectors of 169 nodes x 48 values, 7 coefficients), written
// into a fresh folder that goes with the object. Not trained: they only give
// the engine's arithmetic something to run on.
#pragma once

#include "rd/BCanonicalFace.h"
#include "rd/BImage.h"
#include "recognition/FeatureSet.h"
#include "recognition/VfaDescription.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

namespace facetest {

inline std::vector<float> seededFloats(std::size_t nA, std::mt19937& rngA) {
  std::normal_distribution<float> dist;
  std::vector<float> v(nA);
  for (auto& x : v) x = dist(rngA);
  return v;
}

// A 200 x 240 grey pattern of waves and seeded noise.
inline RD::BImage<RD::uchar> patternFace(std::uint32_t seedA) {
  std::mt19937 rng(seedA);
  std::uniform_int_distribution<int> noise(0, 39);
  RD::BImage<RD::uchar> img(200, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 200; ++x)
      img.set(x, y, static_cast<RD::uchar>(100 + 60 * std::sin(x * 0.11 + seedA) * std::cos(y * 0.07) + noise(rng)));
  return img;
}

class VfaData {
public:
  VfaData() {
    std::filesystem::create_directories(dirM);
    RD::CVfaDescription layout;
    layout.initLfaVfa();
    RD::BFaceLocation eyes;
    eyes.left = RD::BPoint(70, 100);
    eyes.right = RD::BPoint(130, 100);
    {
      std::ofstream basis(dirM / "lfaBasis.bin", std::ios::binary);
      putInt(basis, 10);
      for (int i = 0; i < 10; ++i) RD::CFeatureSet(patternFace(20 + i), eyes, &layout, false, false).write(basis);
    }
    subspaceFile(dirM / "lfaSubspace.bin", layout.numPatches() * 10, 24, 4);
    std::mt19937 rng(9);
    std::ofstream basis(dirM / "hgmBasis.bin", std::ios::binary);
    putInt(basis, 20);
    for (int i = 0; i < 20; ++i) {
      putInt(basis, 8112);
      putFloats(basis, seededFloats(8112, rng));
    }
    subspaceFile(dirM / "hgmSubspace.bin", 20 * 48, 7, 5);
  }
  ~VfaData() { std::filesystem::remove_all(dirM); }
  VfaData(const VfaData&) = delete;
  VfaData& operator=(const VfaData&) = delete;

  std::string file(const char* nameA) const { return (dirM / nameA).string(); }
  std::string missing() const { return (dirM / "absent.bin").string(); }

private:
  static void putInt(std::ostream& outA, std::int32_t vA) { outA.write(reinterpret_cast<const char*>(&vA), 4); }
  static void putFloats(std::ostream& outA, const std::vector<float>& vA) {
    outA.write(reinterpret_cast<const char*>(vA.data()), std::streamsize(vA.size() * 4));
  }
  // One block: a mean of w values, then h rows of w values.
  static void subspaceFile(const std::filesystem::path& pathA, int wA, int hA, std::uint32_t seedA) {
    std::mt19937 rng(seedA);
    std::ofstream out(pathA, std::ios::binary);
    putInt(out, wA);
    putFloats(out, seededFloats(std::size_t(wA), rng));
    putInt(out, wA);
    putInt(out, hA);
    putFloats(out, seededFloats(std::size_t(wA) * hA, rng));
  }

  std::filesystem::path dirM =
      std::filesystem::temp_directory_path() / ("vfa_data_" + std::to_string(::getpid()) + "_" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
};

}  // namespace facetest
