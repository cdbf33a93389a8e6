// Circle finding in grey images by a generalised Hough transform over edge
// points: CCanny gives edge points with gradient orientation, CHough votes
// with cubic Hermite templates over scale levels and ranks the peaks,
// CShapeFinder prepares a block-reduced, smoothed and stretched image for
// it, and CHead2K drives one or two finders from its settings. Objects keep
// their buffers between calls; not for concurrent use.
#pragma once

#include <cstdint>
#include <vector>

namespace orlec {

struct EdgePoint {
  int x;
  int y;
  int bin;  // gradient orientation, 4 degrees a bin, 0..89
};

struct HoughCandidate {
  int column = 0;  // accumulator cell
  int row = 0;
  int rotation = 0;
  int group = 0;
  float scale = 0.0f;
  float radius = 0.0f;  // image pixels
  int imageColumn = 0;
  int imageRow = 0;
  float score = 0.0f;
};

class CCanny {
public:
  // Nothing for a width or height of 4 or less.
  void Detect(const float* imageA, int widthA, int heightA);
  const std::vector<EdgePoint>& points() const { return pointsM; }

private:
  float thresholdM = 10.0f;
  std::vector<EdgePoint> pointsM;
  std::vector<uint8_t> signM;
  std::vector<uint8_t> strongM;
};

class CHough {
public:
  // Control points are (x, y, tangent x, tangent y). The template's index;
  // -1 for fewer than two control points.
  int AddTemplate(const float* controlPointsA, int countA, float normaliserA, float spacingA, float referenceXA,
                  float referenceYA, int binToleranceA);
  int AddGroup(const std::vector<int>& templatesA);
  // Votes the edge points into the accumulators of the current size; the
  // number of candidates.
  int Search(const std::vector<EdgePoint>& edgesA, const std::vector<int>& groupsA,
             const std::vector<HoughCandidate>& priorsA);
  const std::vector<HoughCandidate>& candidates() const { return candidatesM; }

  float smallestScale = 3.0f;
  float largestScale = 6.0f;
  float threshold = 0.05f;
  int listLength = 20;
  int levels = 2;
  float distanceTolerance = 0.1f;
  float scaleTolerance = 0.0f;
  float sigma = 2.0f;
  int reduce = 4;
  float priorWeight = 1.0f;
  int minRadius = 20;
  int maxRadius = 100;
  bool useRegion = false;
  int region[4] = {0, 0, 0, 0};

protected:
  int widthM = 0;  // accumulator size
  int heightM = 0;
  std::vector<HoughCandidate> candidatesM;

private:
  struct TemplatePoint {
    float dx;
    float dy;
    int bin;
  };
  struct Template {
    std::vector<TemplatePoint> points;  // grouped by bin
    int binStart[91] = {};
  };
  float levelScale(int levelA) const;
  void offer(const HoughCandidate& candidateA);
  // Calls visitA(cell, template point id) for each vote of the edge point.
  template <typename Visit>
  void forEachVote(const EdgePoint& edgeA, int groupA, float scaleA, Visit&& visitA) const;
  // Votes one group at one scale and offers the cells with enough support.
  void searchLevel(const std::vector<EdgePoint>& edgesA, int groupA, int pointCountA, float scaleA,
                   std::vector<int>& votesA, std::vector<int>& supportA);

  std::vector<Template> templatesM;
  std::vector<std::vector<int>> groupsM;
};

class CShapeFinder : public CHough {
public:
  int Find(const uint8_t* imageA, int widthA, int heightA, const std::vector<int>& groupsA,
           const CShapeFinder* priorA);

private:
  CCanny cannyM;
  std::vector<float> reducedM;
};

class CHead2K {
public:
  CHead2K();
  // The number of candidates; fills the result arrays.
  int Locate(const uint8_t* imageA, int widthA, int heightA);

  int diagnostics = 0;
  int useRegion = 0;
  int regionX0 = 0, regionY0 = 0, regionX1 = 0, regionY1 = 0;
  int autoRadius = 1;
  int minRadius = 20;
  int maxRadius = 100;
  float sigma = 2.0f;
  int autoLevels = 1;
  int levels = 7;
  int autoReduce = 1;
  int reduce = 4;
  int maxCandidates = 5;
  float voteFractionTimes10 = 1.5f;
  int reduceBoost = 0;
  std::vector<HoughCandidate> resultCandidates;
  std::vector<float> resultScores;
  int suppress = 1;
  int group = 0;
  int useExclusions = 0;
  int twoStage = 0;

private:
  void configure(CShapeFinder& finderA, int reduceA, int levelsA, int minRadiusA, int maxRadiusA) const;

  CShapeFinder mainM;
  CShapeFinder coarseM;
  std::vector<std::vector<int>> groupTableM;
};

}  // namespace orlec
