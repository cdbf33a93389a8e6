// Fixtures of the HGM tests: scratch folders, thrown texts, identity
// projection sets, score maps and LDA data written from their formats.
#pragma once

#include "FaceHGM/FaceHGM.h"
#include "FaceHGM/HgmPyrAdaptation.h"
#include "rd/BStreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>

namespace hgmtest {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed on destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : pathM(fs::temp_directory_path() / ("hgm-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(pathM);
    fs::create_directories(pathM);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(pathM, ec);
  }
  const fs::path& path() const { return pathM; }
  std::string str() const { return pathM.string() + "/"; }

 private:
  fs::path pathM;
};

// The C-string text a call throws, or "" when it throws nothing.
inline std::string thrownText(const std::function<void()>& call) {
  try {
    call();
  } catch (const char* text) {
    return text;
  }
  return "";
}

inline std::string python() {
  const char* p = std::getenv("CVAFACE_PYTHON");
  return p ? p : "/usr/bin/python3";
}

inline std::string toolPath() { return std::string(HGM_TESTS_DIR) + "/tools/hgm_reference.py"; }

inline int runTool(const std::string& arguments) {
  return std::system((python() + " " + toolPath() + " " + arguments).c_str());
}

inline std::vector<unsigned char> fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Score maps that give back their input: knots (x, x, slope 1).
inline void writeIdentityMaps(const fs::path& folder) {
  for (const char* name : {"mapHGM.dat", "mapHGMFloat.dat", "mapHGMFloatRea.dat", "mapLDA.dat"}) {
    std::ofstream out(folder / name);
    out << "-100 -100 1\n0 0 1\n100 100 1\n";
  }
}

// Five (mean, matrix) blocks of 1120 values to `outputs` directions each.
inline void writeLdaFile(const fs::path& path, int outputs, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> gauss;
  RD::BOfStream out(path.string());
  for (int b = 0; b < 5; ++b) {
    RD::BVector<float> mean(1120);
    mean.fill(0.0f);
    mean.write(out);
    RD::BMatrix<float> m(1120, outputs);
    for (int i = 0; i < m.size(); ++i) m.data()[i] = gauss(rng);
    m.write(out);
  }
}

// One matrix set of identity promats and zero means for every part of the
// engine's adaptation; with selectors, identity part selectors as well.
inline void loadIdentitySet(RD::HgmPyrAdaptation& a, bool selectors = false) {
  const int parts = a.nStandardParts + a.nRearrangedParts;
  a.addEmptyMatrixSet(parts + 1);
  for (int q = 0; q < parts; ++q) {
    const int length = q < a.nStandardParts ? a.partLength
                                             : a.nStandardParts * a.levelSizes[size_t((q - a.nStandardParts) / a.levelStride)];
    RD::BMatrix<float> identity(length, length);
    identity.data();
    for (int i = 0; i < identity.size(); ++i) identity.data()[i] = 0.0f;
    for (int i = 0; i < length; ++i) identity.set(i, i, 1.0f);
    RD::BVector<float> mean(length);
    mean.fill(0.0f);
    a.promats[0][size_t(q)] = identity;
    if (selectors) a.partSelectors[0][size_t(q)] = identity;
    a.partMeans[0][size_t(q)] = mean;
  }
}

// Seeded raw jet vectors of `n` values in 0 .. 1.
inline RD::BVector<float> randomRaw(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  RD::BVector<float> v(n);
  for (int i = 0; i < n; ++i) v.at(i) = u(rng);
  return v;
}

}  // namespace hgmtest
