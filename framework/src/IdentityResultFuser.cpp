#include "framework/IdentityResultFuser.h"

#include "framework/ScoreLibrary.h"

#include <cmath>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr std::size_t maxFusedScoresC = 10;
}  // namespace

namespace wtidy {

IdentityResultFuser::~IdentityResultFuser() = default;

float IdentityResultFuserAdder::fuse(const float* scoresA) const {
  double sum = 0.0;
  int count = 0;
  for (int position = first; position < end; ++position) {
    if (!(scoresA[position] >= 0.0f)) continue;
    sum += scoresA[position];
    ++count;
  }
  return count == 0 ? 0.0f : static_cast<float>(sum / count);
}

float IdentityResultFuserMaxer::fuse(const float* scoresA) const {
  float largest = 0.0f;
  int count = 0;
  for (int position = first; position < end; ++position) {
    if (!(scoresA[position] >= 0.0f)) continue;
    if (count == 0 || scoresA[position] > largest) largest = scoresA[position];
    ++count;
  }
  return count == 0 ? 0.0f : largest - std::log10(static_cast<float>(count));
}

IdentityResultFuserFuser::~IdentityResultFuserFuser() { fusionDestroy(fusionHandle); }

float IdentityResultFuserFuser::fuse(const float* scoresA) const {
  std::vector<float> collected;
  for (int position = first; position < end && collected.size() < maxFusedScoresC; ++position) {
    if (scoresA[position] >= 0.0f) collected.push_back(scoresA[position]);
  }
  if (collected.empty()) return 0.0f;
  void* fusion = nullptr;
  float result = 0.0f;
  if (fusionCreate(&fusion, nullptr, static_cast<int>(collected.size())) == scoreLibNoError) {
    float fused = 0.0f;
    if (fusionFuse(fusion, collected.data(), static_cast<int>(collected.size()), &fused) == scoreLibNoError) {
      result = fused;
    }
  }
  fusionDestroy(fusion);
  return result;
}

IdentityResultFuserFaceFuser::IdentityResultFuserFaceFuser(int indexA) : index(indexA) {
  parameter.readFromCorvanaIni();
}

}  // namespace wtidy
