// Helpers of the subspace, recognizer and selector tests: the Python
// reference, seeded random values and small graphs.
#pragma once

#include "GraphTestSupport.h"

#include "EGM/FloatMinimalGraph.h"

#include <memory>
#include <random>

namespace subspacetest {

// The reference's results for the cases (one per case); null when
// /usr/bin/python3 with numpy and scipy is not there.
inline nlohmann::json reference(const nlohmann::json& casesA, const std::filesystem::path& folderA) {
  const std::filesystem::path file = folderA / "cases.json";
  graphtest::writeFile(file, casesA.dump());
  std::string out = facetest::commandOutput("/usr/bin/python3 " + std::string(EGM_TESTS_DIR) +
                                            "/tools/projection_reference.py " + file.string());
  return out.empty() ? nlohmann::json() : nlohmann::json::parse(out);
}

inline std::vector<float> randomValues(std::size_t nA, std::mt19937& rngA, float loA = -1, float hiA = 1) {
  std::uniform_real_distribution<float> d(loA, hiA);
  std::vector<float> v(nA);
  for (float& x : v) x = d(rngA);
  return v;
}

inline std::unique_ptr<kqegm::FloatMinimalGraph> floatGraph(KQuint32 nodesA, KQuint32 freqA, KQuint32 orientA,
                                                            const std::vector<float>& valuesA,
                                                            kqegm::FeatureType typeA = kqegm::absC,
                                                            KQuint64 personA = 1, KQuint64 imageA = 2) {
  return std::make_unique<kqegm::FloatMinimalGraph>(kqegm::notTransformedC, nodesA, freqA, orientA, typeA, 1, 0,
                                                    personA, imageA, valuesA.data());
}

inline std::string bytesOfFile(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace subspacetest
