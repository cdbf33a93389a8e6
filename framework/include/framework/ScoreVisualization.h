// Score visualisation of a 1:1 face comparison: per face algorithm an 8-bit
// picture on a normalised face canvas, bright where the probe and gallery
// templates agree. Errors are kqxcp::Exception (code -1) unless a callee's
// exception passes through (the numeric templates throw C strings).
#pragma once

#include "EGM/ApiBlock.h"
#include "framework/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wtimg {
class ByteImage;
class Image;
class LandmarkList;
}  // namespace wtimg

namespace wtidy {
class IdRecordImp;
class TemplateBlockImp;
}  // namespace wtidy

namespace RD {
struct FaceHGHNodeInformation;
}

namespace kqegm {
class LFAEngine;
class STAEngine;
}  // namespace kqegm

namespace ScoreVis {

struct CanvasPoint {
  int x = 0;
  int y = 0;
};

// The six numbers that map an averaged score v > 0: c v - d above b, else
// e v - f, never above a (which also becomes full brightness).
struct ScoreMapping {
  float a, b, c, d, e, f;
  float map(float vA) const {
    const float m = vA > b ? c * vA - d : e * vA - f;
    return m > a ? a : m;
  }
};

// 2 v rounded half to even, saturated to 0 .. 255.
std::uint8_t toByte(float vA);

// The canvas: 4s x trunc(4s / 0.75) pixels for s canvas pixels per eye
// distance, the eyes on row trunc(2.4s) at columns 1.5s and 2.5s.
class ScoreVisualization {
 public:
  explicit ScoreVisualization(int scaleA);
  virtual ~ScoreVisualization() = default;
  ScoreVisualization(const ScoreVisualization&) = delete;
  ScoreVisualization& operator=(const ScoreVisualization&) = delete;

  int width() const { return widthM; }
  int height() const { return heightM; }
  int scale() const { return scaleM; }
  int eyeColumn() const { return eyeColumnM; }
  int eyeRow() const { return eyeRowM; }

  // Averages, maps, stretches to 0..255, smooths and converts the blocks to
  // a new grey image of the canvas size (the caller owns it).
  wtimg::ByteImage* RenderScoreImage(const std::vector<kqegm::ApiBlock>& blocksA, const ScoreMapping& mappingA) const;
  // The canvas points of landmarks 0..168 with landmark 76 on the eye point
  // and 130 one eye distance to its right. Refuses fewer than 169 landmarks
  // and landmarks 76 and 130 at one point.
  std::vector<CanvasPoint> NormalizeLandmarks(const wtimg::LandmarkList& landmarksA) const;
  // The first block of the algorithm in the record's frontal-face templates,
  // or null; the record keeps it.
  static const wtidy::TemplateBlockImp* FindTemplateBlock(const wtidy::IdRecordImp* recordA, wtidy::Algorithm algorithmA);

 private:
  int widthM;
  int heightM;
  int scaleM;
  int eyeColumnM;
  int eyeRowM;
};

// One form's gallery and probe node data; given when both are set.
struct NodeDataPair {
  const unsigned char* gallery = nullptr;
  unsigned gallerySize = 0;
  const unsigned char* probe = nullptr;
  unsigned probeSize = 0;
  bool given() const { return gallery != nullptr && probe != nullptr; }
};

class ScoreVisualizationHGM : public ScoreVisualization {
 public:
  static constexpr int nodeCountC = 169;

  explicit ScoreVisualizationHGM(int scaleA) : ScoreVisualization(scaleA) {}

  wtimg::ByteImage* VisualizeScores(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA,
                                    const wtimg::LandmarkList* landmarksA);
  // 169 similarities from the bit (6 bytes per node), byte (48 bytes) and
  // float (48 little-endian floats) forms, each given pair overwriting the
  // previous; the fixed nodes stay 0. A pair shorter than 169 nodes is refused.
  static std::vector<float> ComputeNodeSimilarity(const NodeDataPair& bitsA, const NodeDataPair& bytesA,
                                                  const NodeDataPair& floatsA);
  // Squares of side 2 trunc(0.2 s) around the nodes that lie that far inside the canvas.
  std::vector<kqegm::ApiBlock> NodeBlocks(const std::vector<float>& similaritiesA) const;

  const std::vector<CanvasPoint>& nodePositions() const { return nodePositionsM; }

 private:
  std::vector<CanvasPoint> nodePositionsM;
};

class ScoreVisualizationHGMPyr : public ScoreVisualization {
 public:
  // Takes the node layout of the face module's HGM pyramid.
  explicit ScoreVisualizationHGMPyr(int scaleA);
  // With a given layout: one position per node (the first kind-0 entry's point).
  ScoreVisualizationHGMPyr(int scaleA, std::vector<RD::FaceHGHNodeInformation> nodeInformationA, int nodeCountA);
  ~ScoreVisualizationHGMPyr() override;

  wtimg::ByteImage* VisualizeScores(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA,
                                    const wtimg::LandmarkList* landmarksA);
  // One value per node from the kind-0 entries: type 1 one bit per byte,
  // type 8 bytes; other types give zeros.
  std::vector<float> ComputeNodeSimilarity(const std::vector<std::uint8_t>& probeA,
                                           const std::vector<std::uint8_t>& galleryA, int typeA) const;

  const std::vector<CanvasPoint>& nodePositions() const { return nodePositionsM; }

 private:
  std::vector<RD::FaceHGHNodeInformation> nodeInformationM;
  std::vector<CanvasPoint> nodePositionsM;
};

class ScoreVisualizationLFA : public ScoreVisualization {
 public:
  ScoreVisualizationLFA(wtidy::Algorithm algorithmA, int scaleA);
  ~ScoreVisualizationLFA() override;

  wtimg::ByteImage* VisualizeScores(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA);
  void ExtractFeatures(const wtidy::IdRecordImp* galleryA, const wtidy::IdRecordImp* probeA,
                       std::vector<kqegm::ApiBlock>& blocksA) const;

 private:
  wtidy::Algorithm algorithmM;
  kqegm::LFAEngine* enginePtrM = nullptr;
};

class ScoreVisualizationSTA : public ScoreVisualization {
 public:
  explicit ScoreVisualizationSTA(int scaleA);
  ~ScoreVisualizationSTA() override;

  wtimg::ByteImage* VisualizeScores(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA);
  void ExtractFeatures(const wtidy::IdRecordImp* galleryA, const wtidy::IdRecordImp* probeA,
                       std::vector<kqegm::ApiBlock>& blocksA) const;

 private:
  kqegm::STAEngine* enginePtrM = nullptr;
};

}  // namespace ScoreVis

namespace wtcva {

// For each algorithm in order, the image of its visualisation kind appended
// to imagesA (the caller owns them); algorithms without one are skipped. An
// exception leaves the images appended so far in imagesA.
void createScoreVisualizationData(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA,
                                  const wtidy::Algorithm* algorithmsA, int countA,
                                  const wtimg::LandmarkList* landmarksA, int scaleA,
                                  std::vector<wtimg::Image*>& imagesA);

}  // namespace wtcva
