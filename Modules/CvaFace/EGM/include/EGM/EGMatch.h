// Elastic graph matching: places match graphs (bunch graphs) on a Gabor
// feature image. A run sets the feature image, the number N of best members
// averaged at a node and the graphs (each with an optional constraint), then
// calls moves, each of which works on every graph in turn and leaves its
// result (pose, node positions, similarity) in the graph; bestMatchGraph and
// getGraphAtMatchedPosition read the result.
//   Search moves: globalMove (shift of the whole graph), localMove (each node
//     on its own), scaleMove and RotationMove (each trial followed by a
//     translation search).
//   Disparity moves: nodes moved by displacements estimated from the phases
//     (disparityLocalMove), or a scale and translation fitted to them
//     (disparityScaleMove).
// The matcher owns none of the graphs, the feature image or the ROI. Every
// failure throws kqxcp::Exception; a move refuses its record, a missing
// feature image or similarity before any graph is touched. One thread at a
// time.
#pragma once

#include "EGM/EGMatchRecords.h"
#include "EGM/MinimalGraph.h"

#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace kqfea {
class FeatureImage;
class FeatureSim;
}  // namespace kqfea

namespace kqegm {

class Graph;
class MatchGraph2D;

class EGMatch {
public:
  using Point = wtimg::Point2DT<int>;
  using PointD = wtimg::Point2DT<double>;

  EGMatch();
  EGMatch(const EGMatch&) = delete;
  EGMatch& operator=(const EGMatch&) = delete;
  // Never deletes the graphs.
  ~EGMatch();

  void setFeatureImage(kqfea::FeatureImage* imageA) { featureImageM = imageA; }
  kqfea::FeatureImage* featureImage() const { return featureImageM; }
  void setRoi(wtimg::Roi* roiA) { roiM = roiA; }
  wtimg::Roi* roi() const { return roiM; }
  // 0 is refused; a negative value is kept as a large count (refused by the
  // next move's check).
  void setMaxSubDimension(int nA);
  KQuint32 maxSubDimension() const { return maxSubDimensionM; }
  // Adds a match graph (type 5 or 11, at least one node) with a copy of the
  // constraint (null: none) in feature-image coordinates. A feature image
  // must be set. Refused graphs leave the matcher unchanged.
  void setGraph(Graph* graphA, const EGMatchConstraint* constraintA);
  void clearGraphs();
  KQuint32 nGraphs() const { return static_cast<KQuint32>(graphVecM.size()); }
  const EGMatchConstraint& constraint(KQuint32 indexA) const { return constraintVecM.at(indexA); }

  double globalMove(GlobalMoveParams* paramsA);
  double localMove(LocalMoveParams* paramsA);
  double scaleMove(ScaleMoveParams* paramsA);
  double RotationMove(RotationMoveParams* paramsA);
  double disparityLocalMove(DispLocalMoveParams* paramsA);
  double disparityScaleMove(DispScaleMoveParams* paramsA);

  // The first graph of the highest similarity (the first when none is above
  // 0), its display graph updated; throws when no graph is set.
  Graph* bestMatchGraph();
  // A new float (typeA 3) or byte (4) graph holding the feature image's jets
  // at the best graph's node positions; another type is reported on the
  // error channel and gives the float graph.
  std::unique_ptr<Graph> getGraphAtMatchedPosition(const GraphType& typeA);

private:
  // One graph's step of a move; the frame sets the current graph first.
  using GraphStep = double (EGMatch::*)();
  double runMove(const char* labelA, const char* skippedA, bool constraintsA, GraphStep stepA);
  // Failures name whereA, the move that asks.
  void requireFeatureImage(const char* moveA,
                           std::source_location whereA = std::source_location::current()) const;
  // The similarity a move compares jets with: simFcnId over the feature image's bank.
  std::unique_ptr<kqfea::FeatureSim> similarityFor(int simFcnIdA) const;
  void compareGraphAndFeatureImage(const std::string& labelA);
  void checkGraphAndImageOfPhase(const std::string& labelA);
  double nodeSimilarity(const Point& positionA, KQuint32 nodeA);
  // For the dot-product similarity: the norms of the image's jets (once per
  // move) and of the current graph's member jets (once per search), so that
  // a comparison computes only the dot product; same results.
  void prepareImageNorms();
  void prepareMemberNorms();
  // The mean of the N best of memberSimsM.
  double bestMembersMean();

  double searchTranslation();
  double shiftedSimilarity(const std::vector<Point>& positionsA, int dxA, int dyA);
  double localMoveGraph();
  double scaleMoveGraph();
  double rotationMove();
  [[nodiscard]] bool graphInsideFeatureImage(int dxA, int dyA) const;
  double constraintDeviation(int dxA, int dyA) const;

  double runDisparityMove(const char* nameA, float relevanceRadiusA, KQint32 focusA, KQint32 simIdA,
                          KQint32 dispSimIdA, GraphStep stepA,
                          std::source_location whereA = std::source_location::current());
  double disparityLocalMoveGraph();
  double disparityScaleMoveGraph();
  void requireDisparityStep(KQint32 dispSimIdA, const char* moveA,
                            std::source_location whereA = std::source_location::current()) const;
  double disparityStep(KQint32 dispSimIdA, const Point& positionA, KQuint32 nodeA, PointD& displacementA,
                       KQint32 focusA, bool checkA);
  double disparityNodeStep(const Point& positionA, KQuint32 nodeA, PointD& displacementA, bool checkA);
  double iteratedDisparityNodeStep(const Point& positionA, KQuint32 nodeA, PointD& displacementA, int levelsA);
  // The member jet of nodeA most similar to jetA and its similarity.
  const float* bestMemberJet(const float* jetA, KQuint32 nodeA, double& bestA);

  MatchGraph2D* currentGraphM = nullptr;
  EGMatchConstraint* currentConstraintM = nullptr;
  std::vector<Graph*> graphVecM;
  std::vector<EGMatchConstraint> constraintVecM;
  kqfea::FeatureImage* featureImageM = nullptr;
  wtimg::Roi* roiM = nullptr;
  std::unique_ptr<kqfea::FeatureSim> featureSimM;
  std::unique_ptr<kqfea::FeatureSim> dispSimM;
  GlobalMoveParams* globalMoveParamM = nullptr;
  LocalMoveParams* localMoveParamM = nullptr;
  ScaleMoveParams* scaleMoveParamM = nullptr;
  DispLocalMoveParams* dispLocalMoveParamM = nullptr;
  DispScaleMoveParams* dispScaleMoveParamM = nullptr;
  RotationMoveParams* rotationMoveParamM = nullptr;
  KQuint32 maxSubDimensionM = 1;
  std::vector<double> memberSimsM;  // scratch of nodeSimilarity
  bool normsCachedM = false;
  std::vector<float> imageNormsM;
  std::vector<float> memberNormsM;  // node by node, member by member
  std::vector<const float*> memberJetsM;  // the same order
};

}  // namespace kqegm
