#include "FaceCommands/FeatureExtraction.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Image.h"
#include "EGM/FloatGraph.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <source_location>

namespace kqcmd {

const char* const ExtractFeatures::versionS = "$Revision: 1.2 $";

namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* extractExecuteC = "kqcmd::ExtractFeatures::execute";

// Reported, then thrown from functionA (null: the calling function).
[[noreturn]] void fail(const std::string& messageA, const char* functionA = nullptr,
                       std::source_location whereA = std::source_location::current()) {
  kqntc::error << messageA << kqntc::notify;
  throwError(messageA, ExtractFeatures::versionS, {.function = functionA}, whereA);
}

// The grey bytes of an image read as a periodic image: any coordinate wraps.
class PeriodicImage {
public:
  explicit PeriodicImage(const wtimg::Image& imageA)
      : bytesM(imageA.bytePixelPtr()), wM(imageA.width()), hM(imageA.height()),
        stepM(std::int64_t(imageA.width()) + imageA.rowPadding()) {}

  std::uint8_t at(std::int64_t xA, std::int64_t yA) const {
    const std::int64_t x = ((xA % wM) + wM) % wM, y = ((yA % hM) + hM) % hM;
    return bytesM[y * stepM + x];
  }
  // Sum of the (2 (s / 2) + 1)^2 bytes around p, over s x s.
  float windowMean(std::int64_t xA, std::int64_t yA, int sizeA) const {
    const int half = sizeA / 2;
    float sum = 0.0f;
    for (int i = -half; i <= half; ++i)
      for (int j = -half; j <= half; ++j) sum += float(at(xA + i, yA + j));
    return sum / float(sizeA * sizeA);
  }

private:
  const std::uint8_t* bytesM;
  std::int64_t wM, hM, stepM;
};

// The 8 x 8 Walsh matrix, rows in sequency order (row k changes sign k times).
const std::array<std::array<float, 8>, 8>& walshMatrix() {
  static const std::array<std::array<float, 8>, 8> matrixS = [] {
    std::array<std::array<float, 8>, 8> natural{}, ordered{};
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) natural[r][c] = (__builtin_popcount(unsigned(r & c)) % 2 == 0) ? 1.0f : -1.0f;
    for (int r = 0; r < 8; ++r) {
      int changes = 0;
      for (int c = 1; c < 8; ++c) changes += natural[r][c] != natural[r][c - 1];
      ordered[changes] = natural[r];
    }
    return ordered;
  }();
  return matrixS;
}

}  // namespace

std::string ExtractFeatures::initHeader() const { return "ExtractFeatures::init(...)\n"; }

std::span<const Attribute<ExtractFeatures>> ExtractFeatures::attributes() {
  static constexpr Attribute<ExtractFeatures> rowsC[] = {
      {"imageId", &ExtractFeatures::imageIdM, requiredC},
      {"graphId", &ExtractFeatures::graphIdM, requiredC},
      {"method", &ExtractFeatures::methodNameM},
      {"grayDimension", &ExtractFeatures::grayDimensionM, optionalC, "0"},
      {"pixelDimension", &ExtractFeatures::pixelDimensionM, optionalC, "0"},
      {"nLevels", &ExtractFeatures::nLevelsM, optionalC, "0"},
      {"debug", &ExtractFeatures::debugM, optionalC, "false"},
  };
  return rowsC;
}

void ExtractFeatures::checkAttributes() {
  TableCommand::checkAttributes();
  if (methodNameM.empty()) {
    errorM += "\tmethod unspecified.\n";
    return;
  }
  if (methodNameM == "grayValues") {
    methodM = grayValuesC;
    // g x g values per node must fit the header's orientation count.
    if (grayDimensionM < 1)
      errorM += "\tgrayDimension unspecified.\n";
    else if (grayDimensionM * grayDimensionM > maxOrientationsC)
      errorM += "\tgrayDimension " + std::to_string(grayDimensionM) + " too large (at most 5).\n";
    if (pixelDimensionM < 1) errorM += "\tpixelDimension unspecified.\n";
  } else if (methodNameM == "grayValueStructure") {
    methodM = grayValueStructureC;
    if (nLevelsM < 1)
      errorM += "\tnLevels unspecified.\n";
    else if (24 * nLevelsM > maxOrientationsC)
      errorM += "\tnLevels " + std::to_string(nLevelsM) + " too large (at most 1).\n";
  } else if (methodNameM == "wht") {
    methodM = whtC;
  } else {
    errorM += "\tmethod name '" + methodNameM + "' unknown.\n";
  }
}

void ExtractFeatures::wht8x8(const std::uint8_t* sourceA, int sourceStepA, float* destinationA, int destinationStepA,
                             int widthA, int heightA) {
  if (widthA != 8 || heightA != 8)
    fail(std::string("ExtractFeatures::wht(...): ") + "false dimension of input data.");
  float m[8][8];
  double sum = 0.0, squares = 0.0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      m[y][x] = float(sourceA[std::size_t(y) * sourceStepA + x]);
      sum += m[y][x];
    }
  const double mean = sum / 64.0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) squares += (m[y][x] - mean) * (m[y][x] - mean);
  const float deviation = std::max(float(std::sqrt(squares / 64.0)), 0.001f);
  for (auto& row : m)
    for (float& v : row) v = (v - float(mean)) / deviation * 32.0f + 128.0f;
  const auto& h = walshMatrix();
  float hm[8][8];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      float v = 0.0f;
      for (int k = 0; k < 8; ++k) v += h[r][k] * m[k][c];
      hm[r][c] = v;
    }
  for (int r = 0; r < 8; ++r) {
    float* out = reinterpret_cast<float*>(reinterpret_cast<std::uint8_t*>(destinationA) +
                                          std::size_t(r) * destinationStepA);
    for (int c = 0; c < 8; ++c) {
      float v = 0.0f;
      for (int k = 0; k < 8; ++k) v += hm[r][k] * h[k][c];
      out[c] = v;
    }
  }
}

namespace {

using Nodes = std::vector<kqegm::Graph::Point>;

// The means of the gA x gA windows around each node, column by column.
std::vector<float> grayValues(const PeriodicImage& pixelsA, const Nodes& nodesA, int gA, int pixelDimensionA) {
  std::vector<float> values;
  values.reserve(nodesA.size() * std::size_t(gA * gA));
  for (const auto& node : nodesA) {
    const std::int64_t x0 = std::int64_t(node.x) - gA / 2, y0 = std::int64_t(node.y) - gA / 2;
    for (std::int64_t x = x0; x < x0 + gA; ++x)
      for (std::int64_t y = y0; y < y0 + gA; ++y) values.push_back(pixelsA.windowMean(x, y, pixelDimensionA));
  }
  return values;
}

// Per node and level, the mean of the centre window less the mean of each of
// the 24 windows around it.
std::vector<float> grayValueStructure(const PeriodicImage& pixelsA, const Nodes& nodesA, int nLevelsA) {
  static constexpr int offsetsC[24][2] = {{-1, -1}, {0, -1},  {1, -1},  {1, 0},  {1, 1},   {0, 1},
                                          {-1, 1},  {-1, 0},  {-2, -2}, {-1, -2}, {0, -2}, {1, -2},
                                          {2, -2},  {2, -1},  {2, 0},   {2, 1},  {2, 2},   {1, 2},
                                          {0, 2},   {-1, 2},  {-2, 2},  {-2, 1}, {-2, 0},  {-2, -1}};
  std::vector<float> values;
  values.reserve(nodesA.size() * std::size_t(24 * nLevelsA));
  for (const auto& node : nodesA)
    for (int level = 0; level < nLevelsA; ++level) {
      const int s = 2 * level + 1;
      const float centre = pixelsA.windowMean(node.x, node.y, s);
      for (const auto& offset : offsetsC)
        values.push_back(centre - pixelsA.windowMean(std::int64_t(node.x) + s * offset[0],
                                                     std::int64_t(node.y) + s * offset[1], s));
    }
  return values;
}

// The mean of the 8 x 8 transform at each of the 169 nodes, then its
// standard deviation at each.
std::vector<float> whtValues(const wtimg::Image& imageA, const Nodes& nodesA) {
  const std::size_t n = nodesA.size();
  const std::int64_t w = imageA.width(), h = imageA.height();
  if (n != 169)
    fail("ExtractFeatures::wht(...): graph has " + std::to_string(n) + " nodes, 169 needed.\n", extractExecuteC);
  if (w < 8 || h < 8)
    fail("ExtractFeatures::wht(...): image " + std::to_string(w) + "x" + std::to_string(h) + " smaller than 8x8.\n",
         extractExecuteC);
  std::vector<float> values(2 * n, 0.0f);
  const std::int64_t step = w + imageA.rowPadding();
  float block[64];
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t x = std::clamp<std::int64_t>(std::int64_t(nodesA[i].x) - 3, 0, w - 8);
    const std::int64_t y = std::clamp<std::int64_t>(std::int64_t(nodesA[i].y) - 3, 0, h - 8);
    ExtractFeatures::wht8x8(imageA.bytePixelPtr() + y * step + x, int(step), block, 8 * int(sizeof(float)), 8, 8);
    double sum = 0.0;
    for (float v : block) sum += v;
    const double mean = sum / 64.0;
    double squares = 0.0;
    for (float v : block) squares += (v - mean) * (v - mean);
    values[i] = float(mean);
    values[n + i] = float(std::sqrt(squares / 63.0));
  }
  return values;
}

}  // namespace

float ExtractFeatures::execute() {
  return guarded([this] { return run(); });
}

float ExtractFeatures::run() {
  const wtimg::Image* image = dataM->getConstImageById(imageIdM);
  if (image->channelSequence() != wtimg::channelSequenceGray)
    fail(std::string("ExtractFeatures::execute(...): ") + "unsupported channelsequence: " +
             std::to_string(int(image->channelSequence())) + ".\n",
         extractExecuteC);
  kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  const std::vector<kqegm::Graph::Point>& nodes = graph->nodePosVec();
  const std::size_t n = nodes.size();
  const PeriodicImage pixels(*image);
  const std::int64_t w = image->width(), h = image->height();
  std::vector<float> values;
  unsigned nodeCount = unsigned(n), frequencies = 1, orientations = 0;
  if (methodM != whtC && n > std::size_t(maxNodesC))
    fail("ExtractFeatures::execute(...): graph has " + std::to_string(n) + " nodes, at most 511 fit.\n", extractExecuteC);
  if (w == 0 || h == 0) fail("ExtractFeatures::execute(...): empty image.\n", extractExecuteC);
  switch (methodM) {
    case grayValuesC:
      orientations = unsigned(grayDimensionM * grayDimensionM);
      values = grayValues(pixels, nodes, grayDimensionM, pixelDimensionM);
      break;
    case grayValueStructureC:
      orientations = unsigned(24 * nLevelsM);
      values = grayValueStructure(pixels, nodes, nLevelsM);
      break;
    case whtC:
      nodeCount = 2;
      frequencies = 13;
      orientations = 13;
      values = whtValues(*image, nodes);
      break;
    default:
      fail("ExtractFeatures::execute(...): unknown method: " + std::to_string(methodM) + ".\n", extractExecuteC);
  }
  // One value per feature: an input storing two (magnitude and phase) gives a magnitude-only graph.
  const auto featureType = graph->featureType() == kqegm::absPhaseC ? kqegm::absC
                                                                     : kqegm::FeatureType(graph->featureType());
  auto* made = new kqegm::FloatGraph(graph->transformed() ? kqegm::transformedC : kqegm::notTransformedC, nodeCount,
                                     frequencies, orientations, featureType, graph->featureNormType(),
                                     graph->paramId(), graph->personId(), graph->imageId(), values.data(),
                                     graph->stationId(), nodes, graph->edgeVec(), graph->displayGraph());
  std::unique_ptr<kqegm::MinimalGraph> result(made);
  dataM->destroyGraph(graphIdM);
  dataM->addGraph(graphIdM, Owned<kqegm::MinimalGraph>(result.release()));
  return 1.0f;
}

}  // namespace kqcmd
