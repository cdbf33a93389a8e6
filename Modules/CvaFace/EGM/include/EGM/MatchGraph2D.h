// A float graph prepared for elastic graph matching: the node layout as a
// model placed in the image under a pose (translation, three scales, three
// angles), the graph feature sets and the calculated sets an implicit model
// predicts for the current rotation. Graph type 5 ("KG" with a match
// section). Not safe for concurrent modification of one graph.
#pragma once

#include "EGM/FloatGraph.h"

#include <array>
#include <vector>

namespace kqegm {

class MatchGraph2D : public FloatGraph {
public:
  using PointD = wtimg::Point2DT<double>;

  MatchGraph2D();
  // One feature set, g's; the model is g's node layout.
  explicit MatchGraph2D(const FloatGraph& graphA);
  explicit MatchGraph2D(std::istream& inA);
  MatchGraph2D(const MatchGraph2D& otherA);
  MatchGraph2D& operator=(const MatchGraph2D& otherA);
  ~MatchGraph2D() override;

  GraphType graphType() const override { return graphTypeMatch2D; }
  // The float graph stream, then the number of sets and each set.
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  using FloatGraph::write;
  // Reads the file, then resets the pose (positions are not recomputed).
  void read(const char* fileNameA) override;
  void write(const char* fileNameA) const override { writeFile(fileNameA); }
  // Implicit model: per model means, coefficient matrices and reference
  // angles, then a depth per node; unchanged on a kqxcp::IOException.
  void readImplicitModel(std::istream& inA);
  void readImplicitModel(const char* fileNameA);

  void setXAngle(float valueA) { xAngleM = valueA; }
  void setYAngle(float valueA) { yAngleM = valueA; }
  void setZAngle(float valueA) { zAngleM = valueA; }
  void setXScale(float valueA) { xScaleM = valueA; }
  void setYScale(float valueA) { yScaleM = valueA; }
  void setZScale(float valueA) { zScaleM = valueA; }
  float xAngle() const { return xAngleM; }
  float yAngle() const { return yAngleM; }
  float zAngle() const { return zAngleM; }
  float xScale() const { return xScaleM; }
  float yScale() const { return yScaleM; }
  float zScale() const { return zScaleM; }
  void setTranslation(const PointD& translationA) { translationM = translationA; }
  const PointD& bestTranslation() const { return translationM; }
  void setShiftOrientationCorrection(bool onA) { shiftOrientationCorrectionM = onA; }
  double similarity() const { return similarityM; }

  void resetGraphScale();
  void resetGraphRotation();
  void centerGraph();
  void resetCalculatedFeature();
  void resetCurrentPosition();
  // Current positions (and depths) from the model positions under the pose;
  // kqxcp::Exception when the model and current position counts differ.
  void updateCurrentPositions();
  // Calculated sets from the implicit model for the current angles;
  // kqxcp::Exception when a model has no calculated set.
  void updateCalculatedFeature();
  // Centre, size and landmarks from the current positions; kqxcp::Exception
  // for fewer than two nodes.
  void updateDisplayGraph();
  void centerNodePos();
  wtimg::Roi getOriginalBoundingBox() const { return boundingBox(modelNodePosVecM); }
  wtimg::Roi getCurrentBoundingBox() const { return boundingBox(nodePosVec()); }

  const std::vector<Point>& currentNodePosVec() const { return nodePosVec(); }
  const std::vector<Point>& modelNodePosVec() const { return modelNodePosVecM; }
  const std::vector<std::vector<float>>& calculatedFeatureVec() const { return calculatedSetsM; }
  const std::vector<KQint32>& currentDepthValuesVec() const { return currentDepthM; }
  KQint32 implicitModelVersion() const { return implicitModelVersionM; }
  KQuint32 featureSize() const { return featureSizeM; }
  KQuint32 nGraphs() const { return static_cast<KQuint32>(graphSetsM.size()); }
  // Into the working set graphA at nodeA x featureSize.
  const float* getFeature(KQuint32 graphA, KQuint32 nodeA) const;

  // Appends g's features as a graph and a calculated set; the working sets
  // become the graph sets. kqxcp::Exception when the counts differ.
  void addFeaturesToGraph(const FloatGraph& graphA);
  void resetFeature();
  void setWorkingFeatureToCalculatedFeature();

protected:
  friend class EGMatch;  // the matcher stores its similarities
  void setSimilarity(double valueA) { similarityM = valueA; }

private:
  struct ImplicitModel {
    std::vector<std::vector<float>> means;     // per model: nNodes x e'
    std::vector<std::vector<float>> matrices;  // per model: nNodes x e' x 6
    std::vector<std::array<float, 3>> angles;  // per model, radians
    std::vector<KQint32> depths;
    KQuint32 valuesPerNode = 0;                // e'
  };

  static wtimg::Roi boundingBox(const std::vector<Point>& pointsA);
  void switchFeatureType(KQuint32 typeA);
  void resetPose();
  const std::vector<float>& workingSet(KQuint32 graphA) const;

  std::vector<std::vector<float>> graphSetsM;
  std::vector<std::vector<float>> calculatedSetsM;
  std::vector<bool> workingIsCalculatedM;
  ImplicitModel modelM;
  bool shiftOrientationCorrectionM = false;
  KQint32 implicitModelVersionM = 0;
  std::vector<KQint32> currentDepthM;
  KQuint32 graphFeatureTypeM = absC;
  KQuint32 calculatedFeatureTypeM = absC;
  KQuint32 featureSizeM = 0;
  std::vector<Point> modelNodePosVecM;
  PointD translationM{0, 0};
  float xScaleM = 1;
  float yScaleM = 1;
  float zScaleM = 1;
  float xAngleM = 0;
  float yAngleM = 0;
  float zAngleM = 0;
  double similarityM = 0;
};

// The same object under graph type 11.
class MatchGraph3D : public MatchGraph2D {
public:
  MatchGraph3D() = default;
  explicit MatchGraph3D(std::istream& inA) : MatchGraph2D(inA) {}
  MatchGraph3D(const MatchGraph3D&) = default;
  MatchGraph3D& operator=(const MatchGraph3D&) = default;
  ~MatchGraph3D() override;
  GraphType graphType() const override { return graphTypeMatch3D; }
};

}  // namespace kqegm
