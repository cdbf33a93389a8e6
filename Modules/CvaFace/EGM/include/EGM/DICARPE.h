// 3D pose of a face by registration: a general 3D face model (one point per
// face-graph node) is placed on the face's depth image and refined by
// iterative closest points, each step's rigid transform from the closed-form
// dual-quaternion solution. The result is the accumulated rotation, inverted,
// as a 4 x 4 matrix. Failures throw kqxcp::Exception; a failed run logs what
// it reached and throws instead of returning a partial matrix. One thread at
// a time per object.
#pragma once

#include "CvaImage/Geometry.h"
#include "core/KQtypes.h"
#include "EGM/FeatureGraphFwd.h"

#include <array>
#include <string>
#include <vector>

namespace wtmtx {
class Matrix;
}

namespace kqegm {

class DepthImage;
class Graph;

// A fixed-capacity list of homogeneous points (X, Y, Z, W) with flags.
class Model3D {
public:
  explicit Model3D(KQuint32 nA = 0) : nPointsM(nA), validM(nA, 1), coordsM(std::size_t(nA) * 4, 0.0f) {}
  KQuint32 dimension() const { return 4; }
  KQuint32 nPoints() const { return nPointsM; }
  // Only lowers the count.
  void setNPoints(KQuint32 nA);
  unsigned char* valid() { return validM.data(); }
  const unsigned char* valid() const { return validM.data(); }
  float* coords() { return coordsM.data(); }
  const float* coords() const { return coordsM.data(); }
  // Mean of X, Y and Z over the valid points; 0 when there is none.
  std::array<float, 3> centroid() const;

private:
  KQuint32 nPointsM;
  std::vector<unsigned char> validM;
  std::vector<float> coordsM;
};

// A fixed-capacity list of points (X, Y, Z).
class PatchData {
public:
  explicit PatchData(KQuint32 maxSizeA = 0) : sizeM(maxSizeA), maxSizeM(maxSizeA), dataM(std::size_t(maxSizeA) * 3) {}
  KQuint32 stride() const { return 3; }
  KQuint32 size() const { return sizeM; }
  KQuint32 maxSize() const { return maxSizeM; }
  void setSize(KQuint32 nA);
  float* data() { return dataM.data(); }
  const float* data() const { return dataM.data(); }

private:
  KQuint32 sizeM;
  KQuint32 maxSizeM;
  std::vector<float> dataM;
};

// Angles in degrees and a translation; matrix() = T * Rz * Ry * Rx, row-major.
class PoseData {
public:
  void setAngles(float xA, float yA, float zA);
  void setTranslation(float xA, float yA, float zA);
  const std::array<float, 16>& matrix() const { return matrixM; }

private:
  void update();
  float anglesM[3] = {0, 0, 0};
  float translationM[3] = {0, 0, 0};
  std::array<float, 16> matrixM{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class DICARPE {
public:
  DICARPE(float maxDistanceForClPointsA, float minImprovementPerIterationA, unsigned nBestNodesToCalcDistA,
          float useNodesFactorToMeanDistA, unsigned nMaxIterationsA);

  // Replaces the models: a first line (ignored), the point count N, then N
  // lines "node id; X; Y; Z". Unchanged on a failure.
  void readGeneralModel(const std::string& fileNameA);
  // Registers the model on depthImageA at graphA's nodes; outputMatrixA gets
  // the inverted accumulated rotation. debugGraphA (may be null) gets a graph
  // of this run's paired model points.
  void performDicarPe(const Graph* graphA, const DepthImage* depthImageA, wtmtx::Matrix* outputMatrixA,
                      FloatGraph* debugGraphA);

  const Model3D& generalModel() const { return generalModelM; }
  const Model3D& workingModel() const { return fileModelM; }
  const std::vector<KQuint32>& nodeIds() const { return nodeIdsM; }

  // The run's steps.
  // Target point i = matrixA (row-major 4 x 4) * source point i.
  static void warpGeneralModel(const Model3D& sourceA, const std::array<float, 16>& matrixA, Model3D& targetA);
  // The rigid transform (row-major 4 x 4, last row 0 0 0 1) that maps the
  // model points onto their partners, by dual quaternions.
  static std::array<float, 16> calculateRT(const PatchData& modelPairsA, const PatchData& depthPairsA);
  // Mean of the nA largest pair distances; 0 for fewer than nA pairs or nA 0.
  static float calculateMeanDistanceOfNBest(const PatchData* modelPairsA, const PatchData* depthPairsA, unsigned nA);
  void fillPatchData(const wtimg::Point2DT<int>& positionA, const DepthImage& depthImageA, KQuint32 indexA);
  [[nodiscard]] bool calculateClosestPoints(const Model3D& modelA, Model3D& closestA, KQuint32 indexA, float radiusA);

private:
  // Where a run is: its step's name, its iteration, whether it iterates and
  // the pairs of its last transformed iteration.
  struct RunState {
    std::string step = "begin";
    unsigned iteration = 0;
    bool looping = false;
    KQuint32 runPairs = 0;
  };

  void allocate(KQuint32 nA);
  // The depth points at the model's nodes in graphA (valid where the depth
  // image has one), filling the patch data around each.
  Model3D nodeDepthModel(const Graph& graphA, const DepthImage& depthImageA, RunState& runA);
  // The closest-point iterations over the nA model points: each pairs the
  // model with the depth points and, while the fit improves, moves the model
  // and accumulates its transform in outA.
  void iterate(KQuint32 nA, wtmtx::Matrix& outA, RunState& runA);
  // The run's paired model points, centred on the depth image's quarter point.
  FloatGraph debugGraph(const DepthImage& depthImageA, KQuint32 runPairsA) const;

  float maxDistanceForClPointsM;
  float minImprovementPerIterationM;
  unsigned nBestNodesToCalcDistM;
  float useNodesFactorToMeanDistM;
  unsigned nMaxIterationsM;
  Model3D generalModelM;
  Model3D fileModelM;
  Model3D savedModelM;
  Model3D closestPointsM;
  std::vector<KQuint32> nodeIdsM;
  PoseData poseM;
  std::vector<PatchData> patchesM;
  PatchData scratchM;
  PatchData modelPairsM;
  PatchData depthPairsM;
};

}  // namespace kqegm
