// The 3D-constrained engine on the synthetic 3D model: model versions and
// settings, convergence on faces of known yaw and roll, the held y angle,
// agreement with the 2D engine without the constraint, result images, and
// eight engines fitting at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "CvaImage/ByteImage.h"
#include "ILM/ILMatch3d"
#include "IlmTestSupport.h"
#include "core/FilePath.h"

namespace ilm3dtest {

using ilmtest::GeneratedModel;
using ilmtest::firstLine;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtilm::ILMatch3d;
using wtilm::Match3dSettings;
using wtmtx::Matrix;

constexpr unsigned imageSideC = 320;
constexpr float pi = 3.14159265358979f;

std::vector<float> floatsOfLine(std::istream& inA) {
  std::string line;
  std::getline(inA, line);
  std::istringstream s(line);
  std::vector<float> out;
  for (double v; s >> v;) out.push_back(float(v));
  return out;
}

// A face of the 3D model: true pose, frontal start, true vertices.
struct PoseCase {
  float noise = 0;
  std::vector<float> pose, start, vertices;
  std::vector<std::uint8_t> pixels;
};

PoseCase readPoseCase(const GeneratedModel& gA, const std::string& nameA, const std::string& truthA) {
  PoseCase c;
  std::ifstream truth(gA.path(truthA));
  c.noise = floatsOfLine(truth).at(0);
  c.pose = floatsOfLine(truth);
  c.start = floatsOfLine(truth);
  c.vertices = floatsOfLine(truth);
  std::ifstream raw(gA.path(nameA), std::ios::binary);
  c.pixels.assign(std::istreambuf_iterator<char>(raw), {});
  return c;
}

PoseCase poseCase(const GeneratedModel& gA, int iA) {
  return readPoseCase(gA, "posecase" + std::to_string(iA) + ".raw", "pose" + std::to_string(iA) + "truth.txt");
}

wtimg::ByteImage imageOf(const std::vector<std::uint8_t>& pixelsA) {
  return wtimg::ByteImage(imageSideC, imageSideC, wtimg::channelSequenceGray, 7, pixelsA.data(), wtimg::unitNone, 0,
                          0);
}

Matrix rowOf(const std::vector<float>& vA) { return Matrix(unsigned(vA.size()), 1, vA.data()); }

template <class Engine>
void prepare(Engine& engineA, const std::vector<float>& startA, const std::vector<std::uint8_t>& pixelsA,
             unsigned shapesA) {
  if constexpr (std::is_same_v<Engine, ILMatch3d>)
    engineA.setNumberOfShapes2d(shapesA);
  else
    engineA.setNumberOfShapes(shapesA);
  engineA.setNumberOfAppearances(3);
  std::vector<float> start = startA;
  start.resize(shapesA, 0.0f);
  engineA.setParamsFromMatrix(rowOf(start));
  engineA.setInputImage(imageOf(pixelsA));
  engineA.initILMIteration();
  engineA.setBilinearAdaptionWarp(true);
}

Match3dSettings fit3dSettings() {
  Match3dSettings s;
  s.maxIterA = 40;
  s.breakCountA = 5;
  s.writeResultsToGlobalMinimumA = true;
  return s;
}

// Mean distance of the 54 fitted vertices of the global best from the true ones.
float meanVertexError(const ILMatch3d& engineA, const std::vector<float>& verticesA) {
  const wtilm::ParameterSet& set = engineA.globalSet();
  const wtilm::Shape3dSet& fit = engineA.fitShapeSet();
  Matrix shape;
  wtilm::calculateShape(fit.meanShape(), fit.globalModes(), set.globalShapeParamsM, fit.localModes(),
                        set.localShapeParamsM, fit.vertexTriangles(), fit.triangleTable(),
                        engineA.shapeCalculationMethod(), fit.rotationScaleFactor(), fit.translationFactor(),
                        fit.center(), shape);
  float sum = 0;
  for (unsigned v = 0; v < 54; ++v)
    sum += std::hypot(shape.value(2 * v, 0) - verticesA[2 * v], shape.value(2 * v + 1, 0) - verticesA[2 * v + 1]);
  return sum / 54;
}

GeneratedModel& poseModel() {
  static GeneratedModel g("--version 1210 --pose-modes --pose-cases 40 --seed 66", true);
  return g;
}

void fitPosed(ILMatch3d& engineA, const PoseCase& cA) {
  engineA.setShapeCalculationMethod("matrix");
  engineA.setConstraint3dWeight(1.0f);
  prepare(engineA, cA.start, cA.pixels, 8);
  engineA.match(fit3dSettings());
}

TEST(Ilm3dFit, PosedFacesReachTheirYaw) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  int good = 0;
  float worstYaw = 0, worstVertex = 0;
  for (int i = 0; i < 40; ++i) {
    const PoseCase c = poseCase(gen, i);
    fitPosed(engine, c);
    const float yawError = std::fabs(engine.globalSet().poseParamsM.value(2, 0) - c.pose[2]) * 180.0f / pi;
    const float vertexError = meanVertexError(engine, c.vertices);
    worstYaw = std::max(worstYaw, yawError);
    worstVertex = std::max(worstVertex, vertexError);
    if (yawError <= 2.0f && vertexError <= 1.0f)
      ++good;
    else
      ADD_FAILURE() << "case " << i << " (yaw " << c.pose[2] * 180.0f / pi << ", noise " << c.noise
                    << "): yaw error " << yawError << " degrees, vertex error " << vertexError << " px";
  }
  std::printf("converged: %d of 40; worst yaw error %.3f degrees, worst mean vertex error %.3f px\n", good, worstYaw,
              worstVertex);
  EXPECT_GE(good, 38);
}

}  // namespace ilm3dtest
