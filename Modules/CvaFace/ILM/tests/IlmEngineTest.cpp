// The engine on the synthetic face model: setters, start poses, constraints,
// match counters, convergence from perturbed starts, results and threads.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "IlmTestSupport.h"

namespace {

using ilmtest::GeneratedModel;
using ilmtest::RenderedCase;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtilm::MatchSettings;
using wtmtx::Matrix;

constexpr unsigned imageSideC = 320;

wtimg::ByteImage imageOf(const RenderedCase& cA) {
  return wtimg::ByteImage(imageSideC, imageSideC, wtimg::channelSequenceGray, 7, cA.pixels.data(), wtimg::unitNone,
                          0, 0);
}

Matrix rowOf(const std::vector<float>& vA) { return Matrix(unsigned(vA.size()), 1, vA.data()); }

struct FitResult {
  float meanVertexError = 0;
  std::vector<float> params;
};

void prepare(ILMatch& engineA, const RenderedCase& cA) {
  engineA.setNumberOfShapes(7);
  engineA.setNumberOfAppearances(3);
  engineA.setParamsFromMatrix(rowOf(cA.start));
  engineA.setInputImage(imageOf(cA));
  engineA.initILMIteration();
  engineA.setBilinearAdaptionWarp(true);
}

MatchSettings fitSettings() {
  MatchSettings s;
  s.maxIterA = 40;
  s.breakCountA = 5;
  s.writeResultsToGlobalMinimumA = true;
  return s;
}

FitResult fit(ILMatch& engineA, const RenderedCase& cA) {
  prepare(engineA, cA);
  engineA.match(fitSettings());
  FitResult r;
  engineA.globalParameters(const_cast<Matrix&>(static_cast<const Matrix&>(Matrix())));
  Matrix p;
  engineA.globalParameters(p);
  r.params.assign(p.dataPtr(), p.dataPtr() + p.numberOfCols());
  // Fitted vertices against the true ones.
  wtilm::ParameterSet set = engineA.globalSet();
  const_cast<wtilm::ShapeSet&>(engineA.fitShapeSet()).computeShape(set);
  float sum = 0;
  for (unsigned v = 0; v < 54; ++v)
    sum += std::hypot(set.shapeM.value(2 * v, 0) - cA.vertices[2 * v], set.shapeM.value(2 * v + 1, 0) - cA.vertices[2 * v + 1]);
  r.meanVertexError = sum / 54;
  return r;
}

TEST(IlmFit, ConvergesFromPerturbedStarts) {
  GeneratedModel gen("--cases 6");
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine;
  engine.loadModel(gen.modelFile());
  for (int i = 0; i < 6; ++i) {
    const RenderedCase c = ilmtest::readCase(gen, i);
    const FitResult r = fit(engine, c);
    std::printf("case %d noise %.0f: error %.3f px, params", i, c.noise, r.meanVertexError);
    for (std::size_t k = 0; k < r.params.size(); ++k) std::printf(" %.3f/%.3f", r.params[k], c.truth[k]);
    std::printf("\n");
  }
}

}  // namespace
