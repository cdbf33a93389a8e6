/*
 * Fits graphs to a feature image by trying shifts, scales, angles or single node moves and keeping
 * what gives the highest mean similarity between node features and image features. setGraph needs
 * the feature image and registers each graph with its constraint. A move then checks its
 * parameters, holds them in a MoveScope and lets runMove apply one step method to every graph
 * through the current-graph pointer. Scale and rotation steps run searchTranslation for each
 * trial, so that method is the shared core. Results stay on the graphs, where bestMatchGraph and
 * getGraphAtMatchedPosition pick them up.
 */
#include "EGM/EGMatch.h"

#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/MatchGraph2D.h"
#include "EGMatchFailure.h"
#include "Feature/FeatureImage.h"
#include "Feature/FeatureSim.h"
#include "Feature/FeatureSimFactory.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace kqegm {

using egmatch::matchFailure;

namespace {


// Resets what a move holds for its duration, also when it ends by an exception.
template <class T>
class MoveScope {
public:
  // Keeps references to the matcher's own members, so the destructor clears those and not copies.
  // The parameters are only pointed to and must outlive the move.
  MoveScope(T*& fieldA, T* valueA, std::unique_ptr<kqfea::FeatureSim>& simA, std::unique_ptr<kqfea::FeatureSim>& dispA,
            bool& cachedA)
      : fieldM(fieldA), simM(simA), dispM(dispA), cachedM(cachedA) {
    fieldM = valueA;
  }
  ~MoveScope() {
    fieldM = nullptr;
    simM.reset();
    dispM.reset();
    // The cached norms belong to one similarity function and one image, so they must not be used
    // by the next move.
    cachedM = false;
  }
  // A copy would clear the matcher's members when it ended, while the move is still running.
  MoveScope(const MoveScope&) = delete;
  MoveScope& operator=(const MoveScope&) = delete;

private:
  T*& fieldM;
  std::unique_ptr<kqfea::FeatureSim>& simM;
  std::unique_ptr<kqfea::FeatureSim>& dispM;
  bool& cachedM;
};

// The first value of lowA, lowA + stepA, ... that is at least fromA (for
// clamping a scan to where shifts are admitted without changing its grid).
std::int64_t firstOnGrid(std::int64_t lowA, std::int64_t stepA, std::int64_t fromA) {
  if (fromA <= lowA) return lowA;
  // Rounds the distance up to whole steps. With low -10, step 4 and from -3 the distance 7 becomes
  // 8, which gives -2, a value of the grid -10, -6, -2. The step must be positive.
  return lowA + (fromA - lowA + stepA - 1) / stepA * stepA;
}

void requirePositive(const char* moveA, const char* nameA, double valueA,
                     std::source_location whereA = std::source_location::current()) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(valueA > 0))
    matchFailure(std::string("EGMatch::") + moveA + " : the step " + nameA + " must be positive, not " +
                     std::to_string(valueA),
                 whereA);
}

// The next value of a float scan; refuses a step that does not advance it.
float advance(float valueA, float stepA, std::source_location whereA = std::source_location::current()) {
  const float next = valueA + stepA;
  // A float step can be lost in rounding: 16777216 + 1 is 16777216 again, and the scan would never
  // end. NaN fails the comparison as well.
  if (!(next > valueA))
    matchFailure("EGMatch: the step " + std::to_string(stepA) + " does not advance the value " + std::to_string(valueA),
                 whereA);
  return next;
}

}  // namespace

EGMatch::EGMatch() = default;

EGMatch::~EGMatch() = default;

void EGMatch::setMaxSubDimension(int nA) {
  if (nA == 0)
    matchFailure("EGMatch::setMaxSubDimension(...): this value can't be 0");
  // A negative number turns into a very large unsigned one, which compareGraphAndFeatureImage
  // refuses at the next move because no graph has that many members.
  maxSubDimensionM = static_cast<KQuint32>(nA);
}

void EGMatch::requireFeatureImage(const char* moveA, std::source_location whereA) const {
  if (featureImageM == nullptr) matchFailure(std::string("EGMatch::") + moveA + " : no feature image set", whereA);
}

// Does all checks and conversions on copies and touches the graph and the two lists only at the
// end, so a refused graph leaves the matcher as it was. The graph pointer is stored without
// ownership; the caller must keep the graph alive while it is registered.
void EGMatch::setGraph(Graph* graphA, const EGMatchConstraint* constraintA) {
  auto* match = dynamic_cast<MatchGraph2D*>(graphA);
  // The cast also yields null for a null graphA, and the null test comes first, so graphType() is
  // not called through a null pointer.
  if (match == nullptr || (graphA->graphType() != graphTypeMatch2D && graphA->graphType() != graphTypeMatch3D))
    matchFailure("EGMatch::setGraph() : \n GraphType is not equal Matchgraph 2D or 3D");
  requireFeatureImage("setGraph()");
  // The similarity is a mean over the nodes, so zero nodes would divide by zero, and positions are
  // indexed by node number.
  if (match->nNodes() == 0 || match->nodePosVec().size() != match->nNodes())
    matchFailure("EGMatch::setGraph() : a graph of " + std::to_string(match->nNodes()) + " nodes and " +
             std::to_string(match->nodePosVec().size()) + " positions can't be matched");
  EGMatchConstraint copy = constraintA != nullptr ? *constraintA : EGMatchConstraint();
  // Pairs are formed by equal index. Extra feature points are allowed and stay unused; a node
  // without a partner is not.
  if (copy.nodeIndexVecM.size() > copy.ffpIndexVecM.size())
    matchFailure("EGMatch::setGraph() : the constraint pairs " + std::to_string(copy.nodeIndexVecM.size()) + " nodes with " +
             std::to_string(copy.ffpIndexVecM.size()) + " feature points");
  for (std::size_t k = 0; k < copy.nodeIndexVecM.size(); ++k) {
    // constraintDeviation uses these indices without a check of its own, so they have to be in
    // range from here on.
    if (copy.nodeIndexVecM[k] >= match->nNodes() || copy.ffpIndexVecM[k] < 0 ||
        copy.ffpIndexVecM[k] >= wtimg::FacialFeaturePoints::pointCountC)
      matchFailure("EGMatch::setGraph() : the constraint pairs node " + std::to_string(copy.nodeIndexVecM[k]) +
               " with feature point " + std::to_string(copy.ffpIndexVecM[k]) + " of a graph of " +
               std::to_string(match->nNodes()) + " nodes");
  }

  DisplayGraph display = match->displayGraph();
  display.setImageHeight(featureImageM->height());
  display.setImageWidth(featureImageM->width());
  // Feature points into feature-image coordinates; both axes scale by the widths.
  const wtimg::Roi& roi = display.roi();
  // With a feature image 100 wide and a region 200 wide the scale is 0.5, so a point at x = 150
  // with the region's left at 50 lands on 50.
  const float scale = static_cast<float>(display.imageWidth()) / static_cast<float>(roi.width());
  for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
    if (!copy.facialFeaturePointsM.isValid(i)) continue;
    const wtimg::Point2DT<int> p = copy.facialFeaturePointsM.point(i);
    const float x = (static_cast<float>(p.x) - static_cast<float>(roi.left())) * scale;
    const float y = (static_cast<float>(p.y) - static_cast<float>(roi.top())) * scale;
    // The limit stays below the largest int, so rounding to pixels can't overflow. The negated
    // form also catches NaN and infinity, which a region of width 0 produces.
    if (!(std::fabs(x) < 2.0e9f && std::fabs(y) < 2.0e9f))
      matchFailure("EGMatch::setGraph() : feature point " + std::to_string(i) + " lies outside the feature image's range " +
               "under a region of width " + std::to_string(roi.width()));
    copy.facialFeaturePointsM.setPoint(i, {kqutl::pixelRound(x), kqutl::pixelRound(y)});
  }

  // A mismatch gives only a warning here, but compareGraphAndFeatureImage refuses the same
  // mismatch when a move starts.
  if (match->nOrientations() != static_cast<KQuint32>(featureImageM->nOrientations()))
    kqntc::warning << "graph number of orientations are not equal to n.o. featureImage" << kqntc::notify;
  if (match->nFrequencies() != featureImageM->nFrequencies())
    kqntc::warning << "graph number of frequencies are not equal to n.f. featureImage" << kqntc::notify;
  // Room is reserved in both lists first, so neither push_back has to allocate and fail between
  // the two. The lists must stay equally long because graph j belongs to constraint j.
  graphVecM.reserve(graphVecM.size() + 1);
  constraintVecM.reserve(constraintVecM.size() + 1);
  match->setDisplayGraph(display);
  graphVecM.push_back(graphA);
  constraintVecM.push_back(std::move(copy));
}

// Forgets the graphs without deleting them, and drops the current pointers, since one of them
// points into the list just emptied.
void EGMatch::clearGraphs() {
  graphVecM.clear();
  constraintVecM.clear();
  currentGraphM = nullptr;
  currentConstraintM = nullptr;
}

void EGMatch::compareGraphAndFeatureImage(const std::string& labelA) {
  // Collects every mismatch, so that one failure reports them all.
  std::string lines;
  if (maxSubDimensionM > currentGraphM->nGraphs()) lines += "useBestNmember are greater than graph members\n";
  if (currentGraphM->nOrientations() != static_cast<KQuint32>(featureImageM->nOrientations()))
    lines += "nGraphOrientations are not equal with nFeatureImageOrientations\n";
  if (currentGraphM->nFrequencies() != featureImageM->nFrequencies())
    lines += "nGraphFrequencies are not equal with nFeatureImageFrequencies\n";
  if (!lines.empty()) matchFailure(labelA + " : " + lines);
}

void EGMatch::checkGraphAndImageOfPhase(const std::string& labelA) {
  std::string lines;
  if (currentGraphM->featureType() != absPhaseC) lines += "Graph has no phases\n";
  if (featureImageM->featureType() != kqfea::absPhaseC) lines += "featureImage has no phases\n";
  if (!lines.empty()) matchFailure(labelA + " : " + lines);
}

// Computes the norm of each image position once per move instead of once per comparison. This
// works only for the dot product on magnitudes; otherwise the flag stays false and nodeSimilarity
// calls the similarity object. The flag is set last, when the table is complete.
void EGMatch::prepareImageNorms() {
  normsCachedM = false;
  if (featureSimM->simType() != kqfea::dotProductC || featureSimM->nMagnitudes() <= 0) return;
  const int n = featureSimM->nMagnitudes();
  imageNormsM.resize(featureImageM->nPositions());
  for (std::uint64_t p = 0; p < featureImageM->nPositions(); ++p)
    imageNormsM[p] = kqfea::magnitudeNorm(featureImageM->data() + p * featureImageM->featureLength(), n);
  normsCachedM = true;
}

// Stores feature pointers and norms for all members of a node side by side: with 3 members, node 2
// and member 1 are at 2 * 3 + 1 = 7. They go stale when the graph or its features change, so each
// search calls this again before comparing.
void EGMatch::prepareMemberNorms() {
  if (!normsCachedM) return;
  const KQuint32 members = currentGraphM->nGraphs();
  memberNormsM.resize(std::size_t(currentGraphM->nNodes()) * members);
  memberJetsM.resize(memberNormsM.size());
  for (KQuint32 i = 0; i < currentGraphM->nNodes(); ++i)
    for (KQuint32 m = 0; m < members; ++m) {
      const float* jet = currentGraphM->getFeature(m, i);
      memberJetsM[std::size_t(i) * members + m] = jet;
      memberNormsM[std::size_t(i) * members + m] = kqfea::magnitudeNorm(jet, featureSimM->nMagnitudes());
    }
}

// Compares the image feature at one position with the feature of every member at this node. The
// cached path and the general path must agree in meaning; they differ in that the cached one
// returns 0 outside the image, while callers are ready for exceptions from the general one.
double EGMatch::nodeSimilarity(const Point& positionA, KQuint32 nodeA) {
  const KQuint32 members = currentGraphM->nGraphs();
  if (normsCachedM) {
    // The sign tests come first, because a negative coordinate would turn into a large unsigned
    // number.
    const bool inside = positionA.x >= 0 && positionA.y >= 0 && unsigned(positionA.x) < featureImageM->width() &&
                        unsigned(positionA.y) < featureImageM->height();
    // Outside the image the zero jet's norm 0 makes every similarity 0.
    if (!inside) return 0.0;
    // Positions run row by row, as in the norm table: x = 3, y = 2 in an image 100 wide is entry
    // 203. The 64-bit cast keeps the product from overflowing.
    const std::uint64_t at = std::uint64_t(positionA.y) * featureImageM->width() + unsigned(positionA.x);
    const float imageNorm = imageNormsM[at];
    const float* jet = featureImageM->data() + at * featureImageM->featureLength();
    const int n = featureSimM->nMagnitudes();
    const float* memberNorms = memberNormsM.data() + std::size_t(nodeA) * members;
    const float* const* memberJets = memberJetsM.data() + std::size_t(nodeA) * members;
    auto sim = [&](KQuint32 mA) {
      if (imageNorm < 0.001f) return 0.0;  // the quotient's own refusal, before the dot product
      return kqfea::dotProductSimilarity(kqfea::magnitudeDot(jet, memberJets[mA], n), imageNorm, memberNorms[mA]);
    };
    if (members == 1) return sim(0);
    // The buffer is a member reused by every call to avoid allocating in the inner loop, so one
    // matcher can't run two comparisons at the same time.
    memberSimsM.resize(members);
    for (KQuint32 i = 0; i < members; ++i) memberSimsM[i] = sim(i);
    return bestMembersMean();
  }
  const float* jet = featureImageM->feature(positionA);
  if (members == 1) return featureSimM->calculateSim(jet, currentGraphM->getFeature(0, nodeA));
  memberSimsM.resize(members);
  for (KQuint32 i = 0; i < members; ++i)
    memberSimsM[i] = featureSimM->calculateSim(jet, currentGraphM->getFeature(i, nodeA));
  return bestMembersMean();
}

// Averages the highest maxSubDimensionM entries of memberSimsM. For 0.2, 0.9, 0.5, 0.7 and a limit
// of 2 the result is (0.7 + 0.9) / 2 = 0.8. Sorting loses the member order, so the buffer must be
// filled anew before each call, and it must not be empty.
double EGMatch::bestMembersMean() {
  // For a single best member the maximum gives the same value without sorting.
  if (maxSubDimensionM == 1) return *std::max_element(memberSimsM.begin(), memberSimsM.end());
  std::sort(memberSimsM.begin(), memberSimsM.end());
  const std::size_t members = memberSimsM.size(), n = std::min<std::size_t>(maxSubDimensionM, members);
  double sum = 0;
  for (std::size_t i = members - n; i < members; ++i) sum += memberSimsM[i];
  return sum / double(n);
}

// Runs one step method on each registered graph in turn. The return value is that of the last
// graph, or 0 without graphs; the score of each graph is kept on the graph itself. A null skippedA
// means that an empty list passes without a warning.
double EGMatch::runMove(const char* labelA, const char* skippedA, bool constraintsA, GraphStep stepA) {
  if (graphVecM.empty() && skippedA != nullptr) kqntc::warning << skippedA << kqntc::notify;
  if (!graphVecM.empty()) prepareImageNorms();
  double result = 0;
  for (std::size_t j = 0; j < graphVecM.size(); ++j) {
    // The cast succeeds because setGraph accepts only graphs of this class.
    currentGraphM = dynamic_cast<MatchGraph2D*>(graphVecM[j]);
    // Reset before the check, so a graph refused below does not keep the score of an earlier move.
    currentGraphM->setSimilarity(egmatch::notMatchedC);
    if (constraintsA) currentConstraintM = &constraintVecM[j];
    compareGraphAndFeatureImage(labelA);
    result = (this->*stepA)();
  }
  return result;
}

namespace {

// Points the matcher's translation-search parameters at a move's own for one scope.
class SearchParamsScope {
public:
  SearchParamsScope(GlobalMoveParams*& fieldA, GlobalMoveParams* searchA) : fieldM(fieldA), outerM(fieldA) {
    fieldA = searchA;
  }
  SearchParamsScope(const SearchParamsScope&) = delete;
  SearchParamsScope& operator=(const SearchParamsScope&) = delete;
  // The parameters are a local variable of the step method, so the matcher's pointer must go back
  // before that variable is gone.
  ~SearchParamsScope() { fieldM = outerM; }

private:
  GlobalMoveParams*& fieldM;
  GlobalMoveParams* outerM;
};

}  // namespace

// Builds the similarity for the image's orientations and frequencies, so the feature image must be
// set before this is called.
std::unique_ptr<kqfea::FeatureSim> EGMatch::similarityFor(int simFcnIdA) const {
  return kqfea::FeatureSimFactory::create(kqfea::FeatureSimType(simFcnIdA), featureImageM->nOrientations(),
                                          int(featureImageM->nFrequencies()), 0, 0, 0, 0, 0);
}

// Searches the best shift of every graph as a whole. The return value is 0 in every case; callers
// read the outcome from the graphs.
double EGMatch::globalMove(GlobalMoveParams* paramsA) {
  requireFeatureImage("globalMove()");
  requirePositive("globalMove()", "deltaX", paramsA->deltaXM);
  requirePositive("globalMove()", "deltaY", paramsA->deltaYM);
  // Set up before the similarity is created, so the members are cleared even if its creation
  // throws.
  MoveScope scope(globalMoveParamM, paramsA, featureSimM, dispSimM, normsCachedM);
  featureSimM = similarityFor(paramsA->simFcnIdM);
  runMove("globalMove()", "EGMatch::globalMove() : skipped", true, &EGMatch::searchTranslation);
  return 0;
}

// Moves the nodes one by one, without constraints. Unlike the other moves it returns a similarity,
// that of the last graph.
double EGMatch::localMove(LocalMoveParams* paramsA) {
  requireFeatureImage("localMove()");
  requirePositive("localMove()", "deltaX", paramsA->deltaXM);
  requirePositive("localMove()", "deltaY", paramsA->deltaYM);
  MoveScope scope(localMoveParamM, paramsA, featureSimM, dispSimM, normsCachedM);
  featureSimM = similarityFor(paramsA->simFcnIdM);
  return runMove("localMove()", nullptr, false, &EGMatch::localMoveGraph);
}

double EGMatch::scaleMove(ScaleMoveParams* paramsA) {
  requireFeatureImage("scaleMove()");
  requirePositive("scaleMove()", "deltaX", paramsA->deltaXM);
  requirePositive("scaleMove()", "deltaY", paramsA->deltaYM);
  requirePositive("scaleMove()", "stepWidthX", paramsA->stepWidthXM);
  // With connected axes y takes the x value, so its own step is not used and need not be valid.
  if (!paramsA->connectM) requirePositive("scaleMove()", "stepWidthY", paramsA->stepWidthYM);
  requirePositive("scaleMove()", "stepWidthZ", paramsA->stepWidthZM);
  MoveScope scope(scaleMoveParamM, paramsA, featureSimM, dispSimM, normsCachedM);
  featureSimM = similarityFor(paramsA->simFcnIdM);
  runMove("scaleMove()", "EGMatch::scaleMove() : skipped", true, &EGMatch::scaleMoveGraph);
  return 0;
}

// Entry point for all graphs; rotationMove, which differs only in its first letter, handles one
// graph.
double EGMatch::RotationMove(RotationMoveParams* paramsA) {
  requireFeatureImage("RotationMove()");
  requirePositive("RotationMove()", "deltaX", paramsA->deltaXM);
  requirePositive("RotationMove()", "deltaY", paramsA->deltaYM);
  requirePositive("RotationMove()", "deltaAngleX", paramsA->deltaAngleXM);
  requirePositive("RotationMove()", "deltaAngleY", paramsA->deltaAngleYM);
  requirePositive("RotationMove()", "deltaAngleZ", paramsA->deltaAngleZM);
  MoveScope scope(rotationMoveParamM, paramsA, featureSimM, dispSimM, normsCachedM);
  featureSimM = similarityFor(paramsA->simFcnIdM);
  runMove("RotationMove()", "EGMatch::RotationMove() : skipped", true, &EGMatch::rotationMove);
  return 0;
}

bool EGMatch::graphInsideFeatureImage(int dxA, int dyA) const {
  const wtimg::Roi box = currentGraphM->getCurrentBoundingBox();
  // Widened to 64 bits so that adding the shift can't overflow. The far edge may touch the image
  // border: a box as wide as the image fits with its left at 0.
  const std::int64_t x = std::int64_t(box.left()) + dxA, y = std::int64_t(box.top()) + dyA;
  return x >= 0 && x + box.width() <= featureImageM->width() && y >= 0 && y + box.height() <= featureImageM->height();
}

// Mean distance between the paired feature points and the shifted nodes, both in feature-image
// coordinates. A point at (13, 24) and a node at (10, 20) are 5 apart, and 4 apart after a shift
// of (3, 0).
double EGMatch::constraintDeviation(int dxA, int dyA) const {
  const EGMatchConstraint& c = *currentConstraintM;
  // Without pairs there is nothing to average, and the division below would be by zero.
  if (c.nodeIndexVecM.empty()) return 0;
  const std::vector<Point>& nodes = currentGraphM->currentNodePosVec();
  double sum = 0;
  for (std::size_t k = 0; k < c.nodeIndexVecM.size(); ++k) {
    const Point f = c.facialFeaturePointsM.point(c.ffpIndexVecM[k]);
    const Point& n = nodes[c.nodeIndexVecM[k]];
    const double ex = double(f.x) - (double(n.x) + dxA), ey = double(f.y) - (double(n.y) + dyA);
    sum += std::sqrt(ex * ex + ey * ey);
  }
  return sum / double(c.nodeIndexVecM.size());
}

// The mean node similarity of the graph shifted by (dxA, dyA); a node that
// cannot be compared there adds nothing.
double EGMatch::shiftedSimilarity(const std::vector<Point>& positionsA, int dxA, int dyA) {
  const KQuint32 nodes = currentGraphM->nNodes();
  double sum = 0;
  for (KQuint32 i = 0; i < nodes; ++i) {
    try {
      sum += nodeSimilarity(Point(positionsA[i].x + dxA, positionsA[i].y + dyA), i);
    } catch (const kqxcp::Exception&) {
    } catch (const std::exception&) {
    }
  }
  // Divides by all nodes, also those skipped. Three nodes at 0.8 and one that failed give 0.6, so
  // positions where nodes can't be compared lose score.
  return sum / nodes;
}

// Scores every shift on the grid and puts the best one on the graph. The graph stays unmoved
// during the scan; shifts are added to a copy of its positions. Callers must have updated the
// current positions, and globalMoveParamM and currentConstraintM must be set.
double EGMatch::searchTranslation() {
  MatchGraph2D& g = *currentGraphM;
  const GlobalMoveParams& p = *globalMoveParamM;
  const EGMatchConstraint& q = *currentConstraintM;
  const std::vector<Point> positions = g.currentNodePosVec();
  const PointD start = g.bestTranslation();
  const wtimg::Roi box = g.getCurrentBoundingBox();
  const std::int64_t width = featureImageM->width(), height = featureImageM->height();
  // Shifts that keep the box inside the image; the scan visits only these.
  const std::int64_t insideX0 = -std::int64_t(box.left()), insideX1 = width - box.left() - std::int64_t(box.width());
  const std::int64_t insideY0 = -std::int64_t(box.top()), insideY1 = height - box.top() - std::int64_t(box.height());
  std::int64_t x0, x1, y0, y1;
  if (p.wholeImageM) {
    x0 = insideX0, x1 = insideX1 - 1, y0 = insideY0, y1 = insideY1 - 1;
  } else {
    x0 = -std::int64_t(p.distanceXM), x1 = p.distanceXM, y0 = -std::int64_t(p.distanceYM), y1 = p.distanceYM;
  }
  // The start moves inward by whole steps, so clamping does not change which shifts are tried.
  y0 = firstOnGrid(y0, p.deltaYM, insideY0);
  x0 = firstOnGrid(x0, p.deltaXM, insideX0);
  // The upper limit keeps the casts to int in the loop within range.
  y1 = std::min({y1, insideY1, std::int64_t(INT32_MAX)});
  x1 = std::min({x1, insideX1, std::int64_t(INT32_MAX)});
  const bool constrained = q.useFacialFeaturePointsM;
  prepareMemberNorms();
  double best = egmatch::notMatchedC;
  Point bestShift(0, 0);
  double bestDeviation = std::numeric_limits<double>::max();
  for (std::int64_t dy = y0; dy <= y1; dy += p.deltaYM) {
    for (std::int64_t dx = x0; dx <= x1; dx += p.deltaXM) {
      // graphInsideFeatureImage on the box taken once.
      if (dx < insideX0 || dx > insideX1 || dy < insideY0 || dy > insideY1) continue;
      const double deviation = constrained ? constraintDeviation(int(dx), int(dy)) : 0.0;
      // Shifts beyond the tolerance are ranked by deviation first and similarity second, and serve
      // as a fallback. Once a shift within tolerance was seen, bestDeviation is no larger than the
      // tolerance, so line by line the remaining outside shifts are skipped before the costly
      // comparison.
      const bool outside = constrained && deviation > q.meanFFPToleranceM;
      if (outside && deviation > bestDeviation) continue;
      const double sim = shiftedSimilarity(positions, int(dx), int(dy));
      if (outside) {
        if (deviation < bestDeviation) {
          // The factor makes the fallback weak: an outside shift with similarity 0.9 scores 0.009,
          // so a later one within tolerance wins with 0.5.
          best = 0.01 * sim;
          bestShift = Point(int(dx), int(dy));
          bestDeviation = deviation;
        } else if (deviation == bestDeviation && 0.01 * sim > best) {
          best = 0.01 * sim;
          bestShift = Point(int(dx), int(dy));
        }
      } else {
        // The strict comparison keeps the first of several equal shifts in scan order.
        if (sim > best) {
          best = sim;
          bestShift = Point(int(dx), int(dy));
        }
        bestDeviation = std::min(bestDeviation, deviation);
      }
    }
  }
  // The shift is relative to the translation at the start, so it is added to it. The positions
  // must be updated afterwards to match.
  g.setTranslation(PointD(start.x + bestShift.x, start.y + bestShift.y));
  g.setSimilarity(best);
  g.updateCurrentPositions();
  return best;
}

// Looks for the best place of each node within its own window, independent of the other nodes, and
// takes the mean of the best values as the graph's score.
double EGMatch::localMoveGraph() {
  MatchGraph2D& g = *currentGraphM;
  const LocalMoveParams& p = *localMoveParamM;
  std::vector<Point> positions = g.currentNodePosVec();
  prepareMemberNorms();
  double sum = 0;
  for (KQuint32 i = 0; i < g.nNodes(); ++i) {
    double best = egmatch::notMatchedC;
    Point shift(0, 0);
    // The grid starts at the negative distance, so distance 3 with step 2 tries -3, -1, 1 and 3,
    // and not 0.
    for (std::int64_t dy = -std::int64_t(p.distanceYM); dy <= p.distanceYM; dy += p.deltaYM) {
      for (std::int64_t dx = -std::int64_t(p.distanceXM); dx <= p.distanceXM; dx += p.deltaXM) {
        const std::int64_t x = positions[i].x + dx, y = positions[i].y + dy;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
        double s;
        try {
          s = nodeSimilarity(Point(int(x), int(y)), i);
        } catch (const kqxcp::Exception&) {
          continue;
        } catch (const std::exception&) {
          continue;
        }
        if (s > best) {
          best = s;
          shift = Point(int(dx), int(dy));
        }
      }
    }
    // Changed only after the scan of this node, because all its shifts are measured from the
    // starting position.
    positions[i] = Point(positions[i].x + shift.x, positions[i].y + shift.y);
    sum += best;
  }
  g.setNodePosVec(positions);
  g.setSimilarity(sum / g.nNodes());
  return g.similarity();
}

// Tries each scale combination with a full translation search and keeps the best pair of scale and
// shift.
double EGMatch::scaleMoveGraph() {
  MatchGraph2D& g = *currentGraphM;
  const ScaleMoveParams& p = *scaleMoveParamM;
  GlobalMoveParams search{p.deltaXM, p.deltaYM, false, p.distanceXM, p.distanceYM, p.simFcnIdM};
  const SearchParamsScope scope(globalMoveParamM, &search);

  const PointD start = g.bestTranslation();
  double best = egmatch::notMatchedC;
  float bestScale[3] = {1, 1, 1};
  PointD bestTranslation(0, 0);
  const float xs = g.xScale(), ys = g.yScale(), zs = g.zScale();
  // The limits and steps are factors of the current scale. At scale 2 with minimum 0.5, maximum
  // 1.5 and step 0.25 the scan runs from 1 to 3 in steps of 0.5.
  const float x0 = xs * p.minScaleXM, x1 = xs * p.maxScaleXM, xStep = xs * p.stepWidthXM;
  const float y0 = ys * p.minScaleYM, y1 = ys * p.maxScaleYM, yStep = ys * p.stepWidthYM;
  const float z0 = zs * p.minScaleZM, z1 = zs * p.maxScaleZM, zStep = zs * p.stepWidthZM;
  auto trial = [&](float xA, float yA, float zA) {
    // searchTranslation leaves its result on the graph, so every trial has to begin from the same
    // start. The positions are updated before the search, which reads them and the box.
    g.setTranslation(start);
    g.setXScale(xA);
    g.setYScale(yA);
    g.setZScale(zA);
    g.updateCurrentPositions();
    const double r = searchTranslation();
    if (r > best) {
      best = r;
      bestTranslation = g.bestTranslation();
      bestScale[0] = xA, bestScale[1] = yA, bestScale[2] = zA;
    }
  };
  for (float z = z0; z <= z1; z = advance(z, zStep)) {
    // Connected axes share one value taken from the x range, and the y range is ignored.
    if (p.connectM) {
      for (float s = x0; s <= x1; s = advance(s, xStep)) trial(s, s, z);
    } else {
      for (float x = x0; x <= x1; x = advance(x, xStep))
        for (float y = y0; y <= y1; y = advance(y, yStep)) trial(x, y, z);
    }
  }
  // The graph still holds the last trial at this point, so the best one is put back.
  g.setXScale(bestScale[0]);
  g.setYScale(bestScale[1]);
  g.setZScale(bestScale[2]);
  g.setTranslation(bestTranslation);
  g.setSimilarity(best);
  g.updateCurrentPositions();
  return best;
}

namespace {

// The scan of one axis [lowA, highA] by stepA, narrowed to the values within
// the constraint's band (or its desired angle alone when none is).
void constrainAngleRange(float& lowA, float& highA, float stepA, bool setA, float angleA, float toleranceA,
                         std::source_location whereA = std::source_location::current()) {
  if (!setA) return;
  bool any = false;
  float first = 0, last = 0;
  // Walks the same grid as the later scan, so the narrowed limits are values it would have
  // visited. With -10 to 10, step 5, angle 6 and tolerance 2 only 5 is left; with tolerance 0.5
  // none is, and the range becomes 6 alone.
  for (float v = lowA; v <= highA; v = advance(v, stepA, whereA)) {
    if (angleA - toleranceA <= v && v <= angleA + toleranceA) {
      if (!any) first = v;
      last = v;
      any = true;
    }
  }
  if (any) {
    lowA = first;
    highA = last;
  } else {
    lowA = highA = angleA;
  }
}

}  // namespace

// Tries all combinations of the three angles, each with a full translation search, so 3 values per
// axis already mean 27 searches.
double EGMatch::rotationMove() {
  MatchGraph2D& g = *currentGraphM;
  const RotationMoveParams& p = *rotationMoveParamM;
  const EGMatchConstraint& q = *currentConstraintM;
  g.setWorkingFeatureToCalculatedFeature();
  GlobalMoveParams search{p.deltaXM, p.deltaYM, false, p.distanceXM, p.distanceYM, p.simFcnIdM};
  const SearchParamsScope scope(globalMoveParamM, &search);

  const PointD start = g.bestTranslation();
  double best = egmatch::notMatchedC;
  float bestAngles[3] = {0, 0, 0};
  PointD bestTranslation(0, 0);
  // The range is centred on the current angle plus the offset: angle 10, offset 5 and maximum 15
  // give 0 to 30.
  float x0 = g.xAngle() - p.maxAngleXM + p.offsetAngleXM, x1 = g.xAngle() + p.maxAngleXM + p.offsetAngleXM;
  float y0 = g.yAngle() - p.maxAngleYM + p.offsetAngleYM, y1 = g.yAngle() + p.maxAngleYM + p.offsetAngleYM;
  float z0 = g.zAngle() - p.maxAngleZM + p.offsetAngleZM, z1 = g.zAngle() + p.maxAngleZM + p.offsetAngleZM;
  constrainAngleRange(x0, x1, p.deltaAngleXM, q.xAngleSetM, q.xAngleM, q.xAngleToleranceM);
  constrainAngleRange(y0, y1, p.deltaAngleYM, q.yAngleSetM, q.yAngleM, q.yAngleToleranceM);
  constrainAngleRange(z0, z1, p.deltaAngleZM, q.zAngleSetM, q.zAngleM, q.zAngleToleranceM);
  for (float x = x0; x <= x1; x = advance(x, p.deltaAngleXM)) {
    for (float y = y0; y <= y1; y = advance(y, p.deltaAngleYM)) {
      for (float z = z0; z <= z1; z = advance(z, p.deltaAngleZM)) {
        g.setTranslation(start);
        g.setXAngle(x);
        g.setYAngle(y);
        g.setZAngle(z);
        g.updateCurrentPositions();
        // Must follow the new angles and precede the search, which takes the feature pointers and
        // norms when it starts.
        g.updateCalculatedFeature();
        const double r = searchTranslation();
        if (r > best) {
          best = r;
          bestTranslation = g.bestTranslation();
          bestAngles[0] = x, bestAngles[1] = y, bestAngles[2] = z;
        }
      }
    }
  }
  g.setXAngle(bestAngles[0]);
  g.setYAngle(bestAngles[1]);
  g.setZAngle(bestAngles[2]);
  g.setTranslation(bestTranslation);
  g.setSimilarity(best);
  g.updateCurrentPositions();
  // Positions and features are brought back in line with the best angles, since the last trial
  // left its own.
  g.updateCalculatedFeature();
  // Texts as logs know them.
  kqntc::log << "EGMatch::rotationMove( )::new angle (x): " << g.xAngle() << "\n";
  kqntc::log << "EGMatch::rotationMove( )::new angle (y): " << g.yAngle() << "\n";
  kqntc::log << "EGMatch::rotationMove( )::new angle (z): " << g.zAngle() << "\n";
  return best;
}

Graph* EGMatch::bestMatchGraph() {
  if (graphVecM.empty()) matchFailure("EGMatch::bestMatchGraph() : no graph set");
  // Only a similarity above 0 replaces the first graph, so that one is returned when no graph
  // scored higher. Equal scores keep the earlier graph.
  double best = 0.0;
  std::size_t index = 0;
  for (std::size_t j = 0; j < graphVecM.size(); ++j) {
    const double s = dynamic_cast<MatchGraph2D*>(graphVecM[j])->similarity();
    if (s > best) {
      best = s;
      index = j;
    }
  }
  dynamic_cast<MatchGraph2D*>(graphVecM[index])->updateDisplayGraph();
  return graphVecM[index];
}

// Builds a new graph owned by the caller, with the nodes and edges of the best match and features
// read from the feature image at the node positions.
std::unique_ptr<Graph> EGMatch::getGraphAtMatchedPosition(const GraphType& typeA) {
  requireFeatureImage("getGraphAtMatchedPosition()");
  // Also refreshes the display graph of the winner, which is passed to the new graph below.
  auto& g = dynamic_cast<MatchGraph2D&>(*bestMatchGraph());
  FeatureType type;
  if (featureImageM->featureType() == kqfea::absC)
    type = absC;
  else if (featureImageM->featureType() == kqfea::absPhaseC)
    type = absPhaseC;
  else
    matchFailure("unknown feature type.", std::source_location::current(), nullptr);
  const std::size_t length = featureImageM->featureLength();
  const std::vector<Point>& positions = g.nodePosVec();
  std::vector<float> values(positions.size() * length);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const float* jet = featureImageM->feature(positions[i]);
    // Features are laid end to end in node order: with length 80, node 2 starts at 160.
    std::copy(jet, jet + length, values.begin() + std::ptrdiff_t(i * length));
  }
  auto graph = std::make_unique<FloatGraph>(notTransformedC, static_cast<KQuint32>(positions.size()),
                                            featureImageM->nFrequencies(),
                                            static_cast<KQuint32>(featureImageM->nOrientations()), type,
                                            g.featureNormType(), 0, 0, 0, values.data(), 0, positions, g.edgeVec(),
                                            g.displayGraph());
  if (typeA == graphTypeFloat) return graph;
  // The byte graph is made from the float graph, which is freed on return.
  if (typeA == graphTypeByte) return std::unique_ptr<Graph>(GraphFactory::createByteGraph(graph.get()));
  // As logs know it.
  kqntc::error << "EGMatch::getGraphAtMatchedPosition()\n" << "unknown GraphType\n" << kqntc::notify;
  // An unknown type is logged, and the caller still receives the float graph.
  return graph;
}

}  // namespace kqegm
