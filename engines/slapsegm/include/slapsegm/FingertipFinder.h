// The fingertip finder: orientation field and foreground mask of a cropped
// finger at a low working resolution, the core point and the foreground
// centroid, their distance rated 0..100, and the fingertip box (at most one
// inch below the top of the grown foreground). One finder per call.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging-toolkit/ImageT.h"
#include "slapsegm/FingerCrop.h"
#include "slapsegm/Subspaces.h"

namespace Nuvx {

// columns x rows of 32-bit cells.
struct FloatTable {
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::int32_t count = 0;
  std::vector<std::int32_t> values;

  void allocate(int columnsA, int rowsA);
  std::int32_t& at(int columnA, int rowA) { return values[std::size_t(rowA) * std::size_t(columns) + std::size_t(columnA)]; }
};

// Word 0 the mode (in); words 5, 6 point 0 (core), 8, 9 point 1 (centroid).
struct TipPoints {
  std::int32_t words[11] = {};
};

// The work images of the search step that this system uses.
struct WorkImageSet {
  ImageT<float> strengthImage;
  ImageT<float> flowImage;
};

template <class P, class F>
class TFpL1FlowHistTransform;

template <>
class TFpL1FlowHistTransform<uchar, float> {
public:
  TFpL1FlowHistTransform() = default;
  TFpL1FlowHistTransform(const TFpL1FlowHistTransform&) = delete;
  TFpL1FlowHistTransform& operator=(const TFpL1FlowHistTransform&) = delete;
  virtual ~TFpL1FlowHistTransform() = default;

  ImagePadT<float> floatWork;
  WorkImageSet work;
  ImagePadT<uchar> scanImage;
  ImagePadT<uchar> reducedImage;
  ImagePadT<uchar> maskImage;
  ImagePadT<uchar> sourceImage;
  ImagePadT<uchar> spareImage;
  float sourcePpi = 0.0f;
  float defaultSourcePpi = 500.0f;
  float workPpi = 125.0f;
  float halfWorkPpi = 62.5f;
  int setting22 = 22;
  int modeWord = 1;
  float angleRange = 180.0f;
  int pointsValid = 1;
  FloatTable pointTable;
  int binCount = 20;
  int cellCount = 5;
  int cellRows = 1;
  float binSetting = 9.0f;
  float binWidth = 9.0f;
  FloatTable histogramTable;
};

template <class P, class F>
class TFpL1ORTFinder;

template <>
class TFpL1ORTFinder<uchar, float> : public TFpL1FlowHistTransform<uchar, float> {
public:
  TFpL1ORTFinder() { setDefaults(); }
  ~TFpL1ORTFinder() override = default;

  // sourceImage borrows the pixels; both resolutions := ppi.
  void setImage(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, int modeA);
  void resetPoints();
  void setDefaults();
  void setBins(float binSettingA);
  // Orientation (degrees, into sourceImage) and the 0/200 foreground mask
  // at 41.666668 ppi.
  void computeFlowAndMask();
  // pointTable row 0 the core, row 1 the mask centroid (the ROI's centre
  // for an empty mask).
  void locatePoints();
  // The mask into the caller's buffer (replaced by a new[] one, the old one
  // delete[]d, when it holds fewer pixels than the mask).
  void getMask(std::uint8_t*& bufferA, int& widthA, int& heightA, float& workPpiA);
  // n points scaled to source pixels; n lowered to the table's rows.
  void getPoints(int* outA, int& nA);

  int histogramStride = 0;
  int finderWord = 3;
  FloatTable descriptorTable;
  TFpL1PatManifold<0, 20, 4, 5, float> manifoldA;
  TFpL1PatManifold<1, 10, 4, 5, float> manifoldB;
};

// The releasing target takes the source's buffer, owning it; the source is emptied.
void adoptImage(ImagePadT<uchar>& targetA, ImagePadT<uchar>& sourceA, float ppiA);

// trunc((120 - d 500 / ppi) / 60 x 100 + 50) clamped to 0..100, d the
// distance of the two points.
int centringScore(int x0A, int y0A, int x1A, int y1A, float ppiA);

// Measures one finger image (see the header comment). The mask buffer is
// in/out: the caller's buffer (capacity maskWidth x maskHeight) or a new[]
// one that replaced it; the caller frees what comes back. Slot 0 of boxSet
// receives the fingertip box; score may be null. Returns 0.
int findFingertip(int heightA, int widthA, const std::uint8_t* pixelsA, float ppiA, std::uint8_t** maskBufferA,
                  int* maskWidthA, int* maskHeightA, float* workPpiOutA, FingerCropSet& boxSetA, TipPoints& pointsA,
                  int* scoreA);

}  // namespace Nuvx
