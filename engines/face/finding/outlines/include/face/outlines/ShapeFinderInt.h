#pragma once
// Head outline search in an 8-bit grey image: reduces the search window by
// block averaging, smooths and normalises it to Q12, extracts edges and votes
// for the outline templates over a half-width range in input pixels. The
// standard head outline set and its group lists are built by the owner with
// AddStandardHeadOutlines. One thread per object.
#include <array>
#include <cstdint>
#include <vector>

#include "face/outlines/CannyInt.h"
#include "face/outlines/HoughInt.h"

namespace Calder {

// A count followed by up to five group indices.
struct GroupList {
  int32_t count = 0;
  std::array<int32_t, 5> groups{};
};

inline constexpr int32_t kGroupListCount = 7;

// Adds the five head outline templates and the four groups (0..2 whole
// contours, 3 chin and crown arcs) to an empty finder.
void AddStandardHeadOutlines(CHoughInt& hough);
// Group list 0..6; any other index selects list 0.
const GroupList& StandardGroupList(int32_t index);

class CShapeFinderInt : public CHoughInt {
 public:
  CShapeFinderInt();
  ~CShapeFinderInt() override = default;

  // Candidates with halfSize, imageX, imageY in input pixels (halfSize Q10).
  // Returns their count; 0 for no image, an empty window or maxCandidates < 1.
  // REQUIRES: image holds width * height bytes, row stride width.
  int32_t FindShapes(const uint8_t* image, int32_t width, int32_t height, const GroupList& groupList);

  // The last smoothed reduced image as bytes, nullptr when none or when an
  // out argument is missing. Valid until the next call.
  const uint8_t* GetReducedImage(int32_t* width, int32_t* height);

  int32_t windowEnabled = 0;
  int32_t windowLeft = 0;
  int32_t windowTop = 0;
  int32_t windowRight = 0;
  int32_t windowBottom = 0;
  int32_t minHalfWidth = 20;
  int32_t maxHalfWidth = 100;
  int32_t smoothingEnabled = 4;
  int32_t reductionFactor = 4;
  int32_t drawOutlines = 0;
  int32_t exclusionEnabled = 0;
  CCannyInt edgeDetector;

  std::vector<int32_t> reducedImage;
  std::vector<uint8_t> reducedBytes;
  int32_t reducedWidth = 0;
  int32_t reducedHeight = 0;

 private:
  void Reduce(const uint8_t* image, int32_t width, int32_t left, int32_t top, int32_t f);
  void Smooth();
  void Normalise();
  std::vector<int32_t> scratch_;
};

}  // namespace Calder
