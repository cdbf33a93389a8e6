#include "framework/ScoreVisualization.h"

#include "FrameworkError.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace ScoreVis {
namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr std::array<int, 15> fixedNodesC = {21, 22, 23, 24, 30, 31, 32, 61, 80, 81, 104, 115, 134, 135, 158};
constexpr int jetC = 48;

void requireNodes(const NodeDataPair& pairA, unsigned nodeBytesA, const char* formA) {
  const unsigned needed = nodeBytesA * unsigned(ScoreVisualizationHGM::nodeCountC);
  if (pairA.gallerySize < needed || pairA.probeSize < needed)
    kqxcp::throwCodedError(std::string("HGM ") + formA + " data of " + std::to_string(pairA.gallerySize) +
                               " gallery and " + std::to_string(pairA.probeSize) + " probe bytes, " +
                               std::to_string(needed) + " needed",
                           revisionC, -1);
}

float floatAt(const unsigned char* bytesA, std::size_t indexA) {
  std::uint32_t bits = 0;
  for (int b = 3; b >= 0; --b) bits = (bits << 8) | bytesA[4 * indexA + std::size_t(b)];
  return std::bit_cast<float>(bits);
}

NodeDataPair pairOf(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA, wtidy::Algorithm algorithmA) {
  const wtidy::TemplateBlockImp* g = ScoreVisualization::FindTemplateBlock(galleryA, algorithmA);
  const wtidy::TemplateBlockImp* p = ScoreVisualization::FindTemplateBlock(probeA, algorithmA);
  if (g == nullptr || p == nullptr) return {};
  return {g->galleryDataPtr(), g->gallerySize(), p->probeDataPtr(), p->probeSize()};
}

}  // namespace

std::vector<float> ScoreVisualizationHGM::ComputeNodeSimilarity(const NodeDataPair& bitsA, const NodeDataPair& bytesA,
                                                                const NodeDataPair& floatsA) {
  if (bitsA.given()) requireNodes(bitsA, 6, "bit");
  if (bytesA.given()) requireNodes(bytesA, jetC, "byte");
  if (floatsA.given()) requireNodes(floatsA, 4 * jetC, "float");
  std::array<bool, nodeCountC> fixed{};
  for (int node : fixedNodesC) fixed[std::size_t(node)] = true;
  std::vector<float> values(nodeCountC, 0.0f);
  for (std::size_t i = 0; i < std::size_t(nodeCountC); ++i) {
    if (fixed[i]) continue;
    if (bitsA.given()) {
      int equal = 0;
      for (std::size_t k = 0; k < 6; ++k)
        equal += 8 - std::popcount(unsigned(bitsA.gallery[6 * i + k] ^ bitsA.probe[6 * i + k]));
      values[i] = float(equal) / 48.0f;
    }
    if (bytesA.given()) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < std::size_t(jetC); ++k) {
        const float p = (float(bytesA.probe[jetC * i + k]) - 128.0f) / 127.5f;
        const float g = (float(bytesA.gallery[jetC * i + k]) - 128.0f) / 127.5f;
        sum += p * g;
      }
      values[i] = 0.5f + 0.5f * sum;
    }
    if (floatsA.given()) {
      float sum = 0.0f;
      for (std::size_t k = 0; k < std::size_t(jetC); ++k)
        sum += floatAt(floatsA.probe, jetC * i + k) * floatAt(floatsA.gallery, jetC * i + k);
      values[i] = 0.5f + 0.5f * sum;
    }
  }
  return values;
}

std::vector<kqegm::ApiBlock> ScoreVisualizationHGM::NodeBlocks(const std::vector<float>& similaritiesA) const {
  const int r = int(0.2 * scale());
  const float s = float(scale());
  std::vector<kqegm::ApiBlock> blocks;
  const std::size_t n = std::min({nodePositionsM.size(), similaritiesA.size(), std::size_t(nodeCountC)});
  for (std::size_t i = 0; i < n; ++i) {
    const CanvasPoint& c = nodePositionsM[i];
    if (c.x - r <= 0 || c.x + r >= width() || c.y - r <= 0 || c.y + r >= height()) continue;
    blocks.push_back({float(c.x - r - width() / 2) / s, float(c.y - r - eyeRow()) / s, float(2 * r) / s,
                      float(2 * r) / s, similaritiesA[i]});
  }
  return blocks;
}

wtimg::ByteImage* ScoreVisualizationHGM::VisualizeScores(const wtidy::IdRecordImp* probeA,
                                                         const wtidy::IdRecordImp* galleryA,
                                                         const wtimg::LandmarkList* landmarksA) {
  if (probeA == nullptr || galleryA == nullptr)
    kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, -1);
  if (landmarksA == nullptr) kqxcp::throwCodedError("Landmark list pointer is NULL", revisionC, -1);
  nodePositionsM = NormalizeLandmarks(*landmarksA);
  const NodeDataPair bits = pairOf(probeA, galleryA, wtidy::hgm);
  const NodeDataPair bytes = pairOf(probeA, galleryA, wtidy::hgmByte);
  const NodeDataPair floats = pairOf(probeA, galleryA, wtidy::hgmFloat);
  const std::vector<kqegm::ApiBlock> blocks = NodeBlocks(ComputeNodeSimilarity(bits, bytes, floats));
  if (bits.given()) return RenderScoreImage(blocks, {58.3f, 0.5f, 96.8f, 48.5f, 0.1f, 0.0f});
  return RenderScoreImage(blocks, {37.0f, 0.49f, 73.5f, 36.5f, 0.05f, 0.0f});
}

}  // namespace ScoreVis
