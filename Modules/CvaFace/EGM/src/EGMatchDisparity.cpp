// The disparity moves of EGMatch: node displacements estimated from the
// phases of the Gabor responses.
#include "EGM/EGMatch.h"

#include "EGM/MatchGraph2D.h"
#include "EGMatchFailure.h"
#include "Feature/FeatureImage.h"
#include "Feature/FeatureSimDisparity.h"
#include "Feature/FeatureSimFactory.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cmath>
#include <limits>
#include <string>

namespace kqegm {

using egmatch::matchFailure;

namespace {

// The jet similarity id that stands for no function; runDisparityMove refuses it, because the node
// steps need a similarity to pick a member jet.
constexpr KQint32 noSimC = 5;

// x + dA truncated toward zero; a result outside the int range (or not a
// number) is refused.
int movedCoordinate(int xA, double dA, std::source_location whereA = std::source_location::current()) {
  // With x 10, a displacement of 2.7 gives 12 and one of -2.7 gives 7, as 7.3 loses its fraction.
  const double v = xA + dA;
  // The bounds lie one beyond the int range and are exclusive, because truncation still brings a
  // value such as INT_MAX + 0.5 back into range. The condition is negated so that NaN, which fails
  // every comparison, is refused before the cast.
  if (!(v > std::numeric_limits<int>::min() - 1.0 && v < std::numeric_limits<int>::max() + 1.0))
    matchFailure("EGMatch: node moved to " + std::to_string(v) + ", outside the positions", whereA);
  return static_cast<int>(v);
}

// A shift of a node; estimates beyond any image are taken as none.
int roundedShift(double dA) {
  // NaN and infinity fail this comparison too, so the rounding below sees finite values under a
  // million in size.
  if (!(std::fabs(dA) < 1.0e6)) return 0;
  return kqutl::pixelRound(dA);
}

}  // namespace

// Shared frame of both moves: it checks the ids, builds the two similarity functions and runs
// stepA on one graph after another through currentGraphM. The caller must have set the parameter
// pointer that stepA reads. The return value is 0 on every normal return; the result of a graph is
// the similarity that its step stores in it.
double EGMatch::runDisparityMove(const char* nameA, float relevanceRadiusA, KQint32 focusA, KQint32 simIdA,
                                 KQint32 dispSimIdA, GraphStep stepA, std::source_location whereA) {
  const std::string label = std::string(nameA) + "()";
  requireFeatureImage(label.c_str(), whereA);
  // Both node steps choose the best member by the jet similarity.
  if (simIdA == noSimC)
    matchFailure("EGMatch::" + label + " : no similarity function given to choose the best member", whereA);
  const int nFrequencies = int(featureImageM->nFrequencies());
  // The iterated estimate starts at level focusA and counts down to 0, so the focus must be an
  // existing level: with 5 levels, 4 is the highest accepted.
  if (dispSimIdA == kqfea::iterateDisparityC && focusA >= nFrequencies)
    matchFailure("EGMatch::" + label + " : focus " + std::to_string(focusA) + " beyond the " +
                     std::to_string(nFrequencies) + " frequency levels",
                 whereA);
  // Built once per move from the sizes of the feature image and shared by all graphs. featureSimM
  // ranks the member jets and dispSimM estimates the displacements.
  featureSimM = kqfea::FeatureSimFactory::create(kqfea::FeatureSimType(simIdA), featureImageM->nOrientations(),
                                                 nFrequencies, 1, relevanceRadiusA, focusA, featureImageM->kMax(),
                                                 featureImageM->factor());
  dispSimM = kqfea::FeatureSimFactory::create(kqfea::FeatureSimType(dispSimIdA), featureImageM->nOrientations(),
                                              nFrequencies, 1, relevanceRadiusA, focusA, featureImageM->kMax(),
                                              featureImageM->factor());
  if (graphVecM.empty()) kqntc::warning << "EGMatch::" << label << " : skipped" << kqntc::notify;
  for (Graph* graph : graphVecM) {
    currentGraphM = dynamic_cast<MatchGraph2D*>(graph);
    // Reset before the checks, so that a graph whose check or step throws does not keep the
    // similarity of an earlier move.
    currentGraphM->setSimilarity(egmatch::notMatchedC);
    checkGraphAndImageOfPhase(label);
    compareGraphAndFeatureImage(label);
    (this->*stepA)();
  }
  return 0;
}

double EGMatch::disparityLocalMove(DispLocalMoveParams* paramsA) {
  // The guard's destructor runs on return and on an exception alike, so neither the borrowed
  // parameter pointer nor the similarity functions outlive the call.
  struct Scope {
    EGMatch& m;
    ~Scope() {
      m.dispLocalMoveParamM = nullptr;
      m.featureSimM.reset();
      m.dispSimM.reset();
    }
  } scope{*this};
  dispLocalMoveParamM = paramsA;
  return runDisparityMove("disparityLocalMove", paramsA->relevanceRadiusM, paramsA->focusM, paramsA->simFcnIdM,
                          paramsA->dispSimFcnIdM, &EGMatch::disparityLocalMoveGraph);
}

double EGMatch::disparityScaleMove(DispScaleMoveParams* paramsA) {
  struct Scope {
    EGMatch& m;
    ~Scope() {
      m.dispScaleMoveParamM = nullptr;
      m.featureSimM.reset();
      m.dispSimM.reset();
    }
  } scope{*this};
  // Borrowed for this call; disparityScaleMoveGraph reads it through the member, so it has to be
  // set before runDisparityMove starts.
  dispScaleMoveParamM = paramsA;
  return runDisparityMove("disparityScaleMove", paramsA->relevanceRadiusM, paramsA->focusM, paramsA->simFcnIdM,
                          paramsA->dispSimFcnIdM, &EGMatch::disparityScaleMoveGraph);
}

void EGMatch::requireDisparityStep(KQint32 dispSimIdA, const char* moveA, std::source_location whereA) const {
  if (dispSimIdA != kqfea::iterateDisparityC && dispSimIdA != kqfea::disparityC)
    matchFailure(std::string("EGMatch::") + moveA + ": please spezify a disparity Sim function", whereA);
}

// Every id other than the iterated one takes the single estimate, so requireDisparityStep has to
// run first. focusA matters only to the iterated step and checkA only to the single one.
double EGMatch::disparityStep(KQint32 dispSimIdA, const Point& positionA, KQuint32 nodeA, PointD& displacementA,
                              KQint32 focusA, bool checkA) {
  if (dispSimIdA == kqfea::iterateDisparityC)
    return iteratedDisparityNodeStep(positionA, nodeA, displacementA, focusA);
  return disparityNodeStep(positionA, nodeA, displacementA, checkA);
}

// Moves each node by its own displacement, with no regard to its neighbours, and stores the mean
// of the node similarities in the graph.
double EGMatch::disparityLocalMoveGraph() {
  MatchGraph2D& g = *currentGraphM;
  const DispLocalMoveParams& p = *dispLocalMoveParamM;
  g.updateCurrentPositions();
  requireDisparityStep(p.dispSimFcnIdM, "disparityLocalMove");
  std::vector<Point> positions = g.currentNodePosVec();
  double sum = 0;
  for (KQuint32 i = 0; i < g.nNodes(); ++i) {
    PointD d(0, 0);
    sum += disparityStep(p.dispSimFcnIdM, positions[i], i, d, p.focusM, p.checkM);
    // The positions are changed in the local copy and handed to the graph after the loop, so a
    // refused coordinate leaves the graph's nodes unmoved.
    positions[i] = Point(movedCoordinate(positions[i].x, d.x), movedCoordinate(positions[i].y, d.y));
  }
  g.setNodePosVec(positions);
  g.setSimilarity(sum / g.nNodes());
  return g.similarity();
}

// Measures a displacement for every node as the local move does, but then fits one scaling and
// translation to all of them, so the graph keeps its shape apart from the scales.
double EGMatch::disparityScaleMoveGraph() {
  MatchGraph2D& g = *currentGraphM;
  const DispScaleMoveParams& p = *dispScaleMoveParamM;
  g.updateCurrentPositions();
  requireDisparityStep(p.dispSimFcnIdM, "disparityScaleMove");
  const std::vector<Point> positions = g.currentNodePosVec();
  const KQuint32 n = g.nNodes();
  std::vector<PointD> d(n, PointD(0, 0));
  double sum = 0;
  for (KQuint32 i = 0; i < n; ++i) {
    // Failures of the single estimate are absorbed in disparityNodeStep, so this handler serves
    // mainly the iterated one. It replaces the caught exception with one that names the node and
    // its position.
    try {
      sum += disparityStep(p.dispSimFcnIdM, positions[i], i, d[i], p.focusM, p.checkM);
    } catch (const kqxcp::Exception&) {
      matchFailure("EGMatch::disparityScaleMove() : error \nNode : " + std::to_string(i) + "\npos : " +
                   std::to_string(positions[i].x) + ", " + std::to_string(positions[i].y) + "\n");
    }
  }
  g.setSimilarity(sum / n);

  // Least-squares scale and translation about the centroid, in float.
  const float nf = float(n);
  float mx = 0, my = 0;
  for (const Point& q : positions) mx += float(q.x), my += float(q.y);
  mx /= nf, my /= nf;
  float sx = 0, sy = 0, sxx = 0, syy = 0, su = 0, sv = 0, sxu = 0, syv = 0;
  for (KQuint32 i = 0; i < n; ++i) {
    // x and y are node positions relative to the centroid, u and v the same points after their
    // displacement. Two nodes at x -10 and 10, displaced by -1 and 1, give u -11 and 11, sxx 200
    // and sxu 220, hence a scaleX of 220 / 200 = 1.1 and no translation.
    const float x = float(positions[i].x) - mx, y = float(positions[i].y) - my;
    const float u = x + float(d[i].x), v = y + float(d[i].y);
    sx += x, sy += y, sxx += x * x, syy += y * y, su += u, sv += v, sxu += x * u, syv += y * v;
  }
  float scaleX = 1, scaleY = 1, tx, ty;
  // A zero denominator (all nodes on one point or one line) keeps that scale.
  if (p.connectM) {
    // Connected axes share one scale, fitted to the x and y sums together.
    const float denominator = nf * (sxx + syy) - sx * sx - sy * sy;
    if (denominator != 0) scaleX = scaleY = (nf * (sxu + syv) - su * sx - sv * sy) / denominator;
    tx = (su - scaleX * sx) / nf;
    ty = (sv - scaleY * sy) / nf;
  } else {
    const float uMean = su / nf, vMean = sv / nf;
    // Unconnected axes are fitted separately, so nodes in one vertical line keep scaleX at 1 while
    // scaleY can still change.
    if (sxx != 0) scaleX = (sxu - uMean * sx) / sxx;
    if (syy != 0) scaleY = (syv - vMean * sy) / syy;
    tx = uMean;
    ty = vMean;
  }
  // The fit is relative to the present placement, so its scales multiply those of the graph and
  // its translation is added.
  g.setXScale(g.xScale() * scaleX);
  g.setYScale(g.yScale() * scaleY);
  const PointD t = g.bestTranslation();
  g.setTranslation(PointD(t.x + tx, t.y + ty));
  g.updateCurrentPositions();
  // This is the mean measured at the positions before the fit; the similarity is not computed
  // again at the new ones.
  return g.similarity();
}

// Compares the image jet with this node's jet in each member graph. The first member wins a tie,
// and if no similarity exceeds notMatchedC the jet of member 0 is returned with that value.
const float* EGMatch::bestMemberJet(const float* jetA, KQuint32 nodeA, double& bestA) {
  bestA = egmatch::notMatchedC;
  const float* bestJet = currentGraphM->getFeature(0, nodeA);
  for (KQuint32 m = 0; m < currentGraphM->nGraphs(); ++m) {
    const float* member = currentGraphM->getFeature(m, nodeA);
    const double s = featureSimM->calculateSim(jetA, member);
    if (s > bestA) {
      bestA = s;
      bestJet = member;
    }
  }
  return bestJet;
}

// A failure in here does not reach the caller: it yields a zero displacement and the best
// similarity found up to then.
double EGMatch::disparityNodeStep(const Point& positionA, KQuint32 nodeA, PointD& displacementA, bool checkA) {
  double best = egmatch::notMatchedC;
  try {
    const float* jet = featureImageM->feature(positionA);
    const float* bestJet = bestMemberJet(jet, nodeA, best);
    auto& disparity = dynamic_cast<kqfea::FeatureSimDisparity&>(*dispSimM);
    // Called for the displacement it leaves behind, which the next line reads; its return value is
    // not used.
    disparity.calculateSim(bestJet, jet);
    displacementA = disparity.displacement();
    if (!std::isfinite(displacementA.x) || !std::isfinite(displacementA.y)) displacementA = PointD(0, 0);
    const int rx = roundedShift(displacementA.x), ry = roundedShift(displacementA.y);
    if (rx == 0 || ry == 0) return best;
    const double moved = featureSimM->calculateSim(featureImageM->feature(Point(positionA.x + rx, positionA.y + ry)),
                                                   bestJet);
    // With the check on, a shift that lowers the similarity is dropped: best 0.90 and moved 0.85
    // give no displacement and 0.90. With it off, the displacement stays and 0.85 is returned.
    if (moved >= best || !checkA) return moved;
    displacementA = PointD(0, 0);
    return best;
  } catch (const kqxcp::Exception&) {
  } catch (const std::exception&) {
  }
  displacementA = PointD(0, 0);
  return best;
}

// Refines the position level by level from levelsA down to 0. Unlike disparityNodeStep it catches
// nothing, so its failures reach the caller.
double EGMatch::iteratedDisparityNodeStep(const Point& positionA, KQuint32 nodeA, PointD& displacementA, int levelsA) {
  double best = egmatch::notMatchedC;
  const float* bestJet = bestMemberJet(featureImageM->feature(positionA), nodeA, best);
  auto& iterate = dynamic_cast<kqfea::FeatureSimIterateDisparity&>(*dispSimM);
  Point p = positionA;
  for (int k = levelsA; k >= 0; --k) {
    // Each estimate uses the jet at the position reached so far. From x 50, shifts of 3, -1 and 0
    // lead to 52 and a displacement of 2, in whole pixels.
    const PointD e = iterate.estimateDisplacement(k, bestJet, featureImageM->feature(p));
    p = Point(p.x + roundedShift(e.x), p.y + roundedShift(e.y));
  }
  displacementA = PointD(double(p.x) - positionA.x, double(p.y) - positionA.y);
  if (displacementA.x == 0 || displacementA.y == 0) return best;
  return featureSimM->calculateSim(featureImageM->feature(p), bestJet);
}

}  // namespace kqegm
