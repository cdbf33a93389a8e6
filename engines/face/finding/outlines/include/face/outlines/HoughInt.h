#pragma once
// Generalised Hough search for outline templates in an edge list. A template
// is a Hermite spline sampled into points that carry the orientation bin of
// the curve normal and the Q10 offset to the template's reference point. Each
// edge votes for the reference point at several scales; cells many distinct
// template points agree on become candidates, merged by position and scale
// and kept sorted by descending Q10 score. Template construction uses
// floating point, the search is integer only. One thread per object.
#include <array>
#include <cstdint>
#include <vector>

#include "face/outlines/CannyInt.h"

namespace Calder {

inline constexpr int32_t kOrientationBins = 45;

struct SplineKnot {
  float x = 0;
  float y = 0;
  float tx = 0;
  float ty = 0;
};

struct ShapeBasePoint {
  int32_t dx = 0;  // Q10 in norm units, sample to reference point
  int32_t dy = 0;
  int32_t bin = 0;
};

struct ShapeTemplate {
  int32_t refX = 0;
  int32_t refY = 0;
  std::array<int32_t, kOrientationBins> binStart{};
  std::array<int32_t, kOrientationBins> binEnd{};
  int32_t pointCount = 0;
  std::vector<ShapeBasePoint> basePoints;
  // (dx, dy) in edge-image pixels, pointCount per level, level after level.
  std::vector<std::array<int32_t, 2>> levelPoints;
  int32_t cachedLevels = 0;
  int32_t cachedMinScale = 0;
  int32_t cachedMaxScale = 0;
};

struct TemplateGroup {
  std::vector<int32_t> templates;  // indices; the group votes into one accumulator
};

struct ShapeCandidate {
  int32_t cellX = 0;  // edge-image coordinates
  int32_t cellY = 0;
  int32_t rotation = 0;
  int32_t groupIndex = 0;
  int32_t scale = 0;  // Q10
  int32_t halfSize = 0;
  int32_t imageX = 0;
  int32_t imageY = 0;
  int32_t score = 0;  // Q10
};

// Q10 scale of level `level` of `levels` over [minScale, maxScale].
int32_t HoughLevelScale(int32_t level, int32_t levels, int32_t minScale, int32_t maxScale);

class CHoughInt {
 public:
  CHoughInt() = default;
  virtual ~CHoughInt() = default;
  CHoughInt(const CHoughInt&) = delete;
  CHoughInt& operator=(const CHoughInt&) = delete;

  // Samples the spline (100 samples per segment, thinned by `spacing` and
  // bin change) and returns the new template's index; -1 with fewer than 2
  // knots, or when the samples have no extent to normalise by. norm <= 0
  // takes the samples' root mean square distance from the origin.
  int32_t AddSplineTemplate(const SplineKnot* knots, int32_t knotCount, float norm, float spacing, float refX,
                            float refY);
  int32_t AddTemplateGroup(const int32_t* indices, int32_t count);
  void ClearTemplates();

  // Runs every level for the listed groups over the detector's last edge
  // list; returns candidateCount. Group and template indices that name
  // nothing are skipped.
  int32_t SearchLevels(const CCannyInt& detector, const int32_t* groupList, int32_t groupListCount);

  void DrawCandidate(const ShapeCandidate& candidate, uint8_t* image, int32_t width, int32_t height,
                     uint8_t value) const;
  void DrawScaleLevels(const ShapeCandidate& candidate, uint8_t* image, int32_t width, int32_t height) const;

  // Working state, readable after a search.
  std::vector<int32_t> levelShift;
  std::vector<int32_t> levelBoxRadius;
  std::vector<int32_t> edgeCell;   // per edge, -1 for none
  std::vector<int32_t> edgePoint;  // per edge, -1 for none
  std::vector<int32_t> cellSupport;
  std::vector<int32_t> votes;
  int32_t accWidth = 0;
  int32_t accHeight = 0;
  int32_t edgeImageWidth = 0;
  int32_t edgeImageHeight = 0;

  std::vector<TemplateGroup> groups;
  std::vector<ShapeTemplate> templates;

  // Search settings.
  int32_t maxCandidates = 20;
  int32_t minScore = 256;
  int32_t minScale = 3072;
  int32_t maxScale = 6144;
  int32_t levelCount = 6;
  int32_t mergeDistance = 512;
  int32_t mergeScale = 256;
  int32_t kernelLevel = 0;

  // Result, sorted by descending score.
  std::vector<ShapeCandidate> candidates;
  int32_t candidateCount = 0;

  // One level for one group; SearchLevels runs these in order after zeroing
  // votes and cellSupport. Exposed for tests of the single steps.
  void CastVotes(int32_t level, const TemplateGroup& group, const CCannyInt& detector);
  void AssignEdges(int32_t level, const TemplateGroup& group, const CCannyInt& detector);
  void CollectPeaks(int32_t level, int32_t groupIndex, const CCannyInt& detector);
  // Merges or inserts one scored peak at accumulator cell (col, row).
  void OfferPeak(int32_t col, int32_t row, int32_t shift, int32_t groupIndex, int32_t scale, int32_t score);

 private:
  void ScaleTemplate(ShapeTemplate& shape, int32_t levels) const;
  // Visits the usable points of an edge: f(templateIndex, pointIndex, X, Y).
  template <typename F>
  void ForUsablePoints(int32_t level, const TemplateGroup& group, const CannyEdge& edge, F&& f) const;
  bool ValidTemplate(int32_t t) const { return t >= 0 && static_cast<size_t>(t) < templates.size(); }
  int32_t Levels() const { return levelCount <= 1 ? 1 : levelCount; }
};

}  // namespace Calder
