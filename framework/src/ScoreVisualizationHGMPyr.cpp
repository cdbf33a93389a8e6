/*
 * Shows where two records agree: probe and gallery pyramid data are unpacked to one value per
 * feature, compared, summed per node and drawn as one square block per node position. The node
 * table is set at construction and ties the steps together, because entry e of the table describes
 * feature e of both vectors. VisualizeScores drives the work: readSide for each record, then
 * ComputeNodeSimilarity, then RenderScoreImage with parameters chosen by the feature type.
 */
#include "framework/ScoreVisualization.h"

#include "FrameworkError.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "FaceHGM/FaceHGM.h"

#include <string>

namespace ScoreVis {
namespace {

[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// The first part 0 entry that names a node fixes its position; repeats, other parts and
// out-of-range nodes are skipped. A node that no entry names keeps a value-initialised point, and
// a negative count gives an empty list.
std::vector<CanvasPoint> positionsOf(const std::vector<RD::FaceHGHNodeInformation>& informationA, int nodeCountA) {
  std::vector<CanvasPoint> positions(std::size_t(std::max(nodeCountA, 0)));
  std::vector<bool> set(positions.size(), false);
  for (const RD::FaceHGHNodeInformation& entry : informationA) {
    if (entry.part != 0 || entry.node < 0 || std::size_t(entry.node) >= positions.size() ||
        set[std::size_t(entry.node)])
      continue;
    positions[std::size_t(entry.node)] = {entry.x, entry.y};
    set[std::size_t(entry.node)] = true;
  }
  return positions;
}

// One side's pyramid data: bits unpacked most significant first (type 1) or
// bytes as they are (type 8).
void readSide(const wtidy::TemplateBlockImp* bitsA, const wtidy::TemplateBlockImp* bytesA,
              const wtidy::TemplateBlockImp* floatsA, bool galleryA, std::vector<std::uint8_t>& dataA, int& typeA) {
  // Bits win over bytes, and bytes over floats, when a record holds several kinds. With none of
  // them dataA stays empty and typeA is left alone; ComputeNodeSimilarity then throws on the empty
  // vector.
  if (bitsA != nullptr) {
    const unsigned char* p = galleryA ? bitsA->galleryDataPtr() : bitsA->probeDataPtr();
    const unsigned n = galleryA ? bitsA->gallerySize() : bitsA->probeSize();
    dataA.resize(std::size_t(n) * 8);
    // Byte 0xA0 becomes the eight values 1, 0, 1, 0, 0, 0, 0, 0.
    for (unsigned i = 0; i < n; ++i)
      for (int b = 0; b < 8; ++b) dataA[std::size_t(i) * 8 + std::size_t(b)] = (p[i] >> (7 - b)) & 1;
    typeA = 1;
  } else if (bytesA != nullptr) {
    const unsigned char* p = galleryA ? bytesA->galleryDataPtr() : bytesA->probeDataPtr();
    const unsigned n = galleryA ? bytesA->gallerySize() : bytesA->probeSize();
    dataA.assign(p, p + n);
    typeA = 8;
  } else if (floatsA != nullptr) {
    kqxcp::throwCodedError("HGMPyr Float Visualization not implemented", revisionC, -1);
  }
}

}  // namespace

ScoreVisualizationHGMPyr::ScoreVisualizationHGMPyr(int scaleA) : ScoreVisualization(scaleA) {
  // The engine is needed just to read the node table and the node count, so it can go out of scope
  // afterwards.
  const RD::FaceHGM engine("", "none", "", "", false, "bit");
  nodeInformationM = engine.getNodeInformation();
  nodePositionsM = positionsOf(nodeInformationM, engine.getNofJets());
}

ScoreVisualizationHGMPyr::ScoreVisualizationHGMPyr(int scaleA, std::vector<RD::FaceHGHNodeInformation> nodeInformationA,
                                                   int nodeCountA)
    : ScoreVisualization(scaleA), nodeInformationM(std::move(nodeInformationA)) {
  // Reads the member, since the parameter has already been moved from.
  nodePositionsM = positionsOf(nodeInformationM, nodeCountA);
}

ScoreVisualizationHGMPyr::~ScoreVisualizationHGMPyr() = default;

std::vector<float> ScoreVisualizationHGMPyr::ComputeNodeSimilarity(const std::vector<std::uint8_t>& probeA,
                                                                   const std::vector<std::uint8_t>& galleryA,
                                                                   int typeA) const {
  if (probeA.empty() || galleryA.empty()) kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, -1);
  const std::size_t n = nodePositionsM.size();
  // This is a first bound; the table may hold more entries than there are nodes, so the loop
  // checks e against both vectors again.
  if (probeA.size() < n || galleryA.size() < n) kqxcp::throwCodedError("Wrong Feature Vector length", revisionC, -1);
  std::vector<float> values(n, 0.0f);
  if (typeA != 1 && typeA != 8) return values;
  // Skipped parts still advance e, because e is also the position of the entry's value in the
  // feature vectors.
  for (std::size_t e = 0; e < nodeInformationM.size(); ++e) {
    const RD::FaceHGHNodeInformation& entry = nodeInformationM[e];
    if (entry.part != 0) continue;
    // positionsOf ignores a part 0 entry with a bad node, but here it is an error.
    if (entry.node < 0 || std::size_t(entry.node) >= n)
      kqxcp::throwCodedError("Node index " + std::to_string(entry.node) + " of entry " + std::to_string(e) +
                                 " outside " + std::to_string(n) + " nodes",
                             revisionC, -1);
    if (e >= probeA.size() || e >= galleryA.size())
      kqxcp::throwCodedError("Entry " + std::to_string(e) + " beyond feature vectors of " +
                                 std::to_string(probeA.size()) + " and " + std::to_string(galleryA.size()) + " values",
                             revisionC, -1);
    float& v = values[std::size_t(entry.node)];
    if (typeA == 1)
      v += float(probeA[e] ^ galleryA[e]);
    else
      v += (float(galleryA[e]) - 127.5f) * (float(probeA[e]) - 127.5f);
  }
  // For bits v counts the differences, so 25 of them give 1 - 25 / 100 = 0.75. For bytes a single
  // pair 255 and 255 adds 127.5 * 127.5 and ends at about 1.002, while 255 against 0 ends at about
  // -0.002.
  for (float& v : values) v = typeA == 1 ? 1.0f - v / 100.0f : v / 127.5f / 127.0f * 0.5f + 0.5f;
  return values;
}

wtimg::ByteImage* ScoreVisualizationHGMPyr::VisualizeScores(const wtidy::IdRecordImp* probeA,
                                                            const wtidy::IdRecordImp* galleryA,
                                                            const wtimg::LandmarkList*) {
  if (probeA == nullptr || galleryA == nullptr)
    kqxcp::throwCodedError("Probe or Gallery pointer is NULL", revisionC, -1);
  std::vector<std::uint8_t> gallery, probe;
  int type = 1;
  readSide(FindTemplateBlock(galleryA, wtidy::hgmPyrBit), FindTemplateBlock(galleryA, wtidy::hgmPyrByte),
           FindTemplateBlock(galleryA, wtidy::hgmPyrFloat), true, gallery, type);
  readSide(FindTemplateBlock(probeA, wtidy::hgmPyrBit), FindTemplateBlock(probeA, wtidy::hgmPyrByte),
           FindTemplateBlock(probeA, wtidy::hgmPyrFloat), false, probe, type);
  const std::vector<float> similarities = ComputeNodeSimilarity(probe, gallery, type);
  std::vector<kqegm::ApiBlock> blocks;
  // Node coordinates are shifted and scaled to block units: x = 194 gives (194 - 138) / 56 = 1.
  // There is one similarity per position, so i is valid in both vectors.
  for (std::size_t i = 0; i < nodePositionsM.size(); ++i)
    blocks.push_back({float(nodePositionsM[i].x - 138) / 56.0f, float(nodePositionsM[i].y - 135) / 56.0f,
                      20.0f / 56.0f, 20.0f / 56.0f, similarities[i]});
  if (type == 1) return RenderScoreImage(blocks, {58.3f, 0.5f, 96.8f, 48.5f, 0.1f, 0.0f});
  return RenderScoreImage(blocks, {37.0f, 1000.0f, 1.0f, 0.0f, 1.0f, 0.0f});
}

}  // namespace ScoreVis
