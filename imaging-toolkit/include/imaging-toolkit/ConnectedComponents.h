// Connected components of 8-bit masks: a run-length two-pass labeller
// (labels 1, 2, ... in the row-major order of each component's first
// pixel, 0 for background) and the mask score built on the component table.
#pragma once

#include <cstdint>

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// One run of mask pixels in a row: columns start .. end - 1.
struct ScanRun {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t label = -1;
};

struct ScanRow {
  std::int32_t count = 0;
  ScanRun* first = nullptr;
};

// Labels the ROI rectangle of the bound mask (its flag ignored, cut to the
// image) into the bound label image. Connectivity 4: runs of neighbouring
// rows join when they share a column; 8: also when they touch at a corner.
// The buffers are kept between labellings and replaced when the size changes.
template <class L, class M, int Connectivity = 4>
class ConnectCompScanRuns {
  static_assert(Connectivity == 4 || Connectivity == 8);

public:
  ConnectCompScanRuns() = default;
  ConnectCompScanRuns(const ConnectCompScanRuns&) = delete;
  ConnectCompScanRuns& operator=(const ConnectCompScanRuns&) = delete;
  virtual ~ConnectCompScanRuns() { release(); }

  // Number of components + 1; -1 when an image is not bound or when there
  // are more components than the label type can hold (the label image is
  // then all 0).
  int label() { return label(M(0)); }
  // The same with pixels equal to the given value as background.
  int label(M backgroundA);
  // Sizes the buffers and the label image for the bound mask.
  void prepare();
  void release();

  ImageT<L>* labelImage = nullptr;  // borrowed
  ImageT<M>* mask = nullptr;        // borrowed
  M background = 0;

  int width() const { return widthM; }
  int height() const { return heightM; }
  int capacity() const { return capacityM; }

private:
  std::int32_t widthM = 0, heightM = 0, capacityM = 0;
  ScanRun* runsM = nullptr;           // owned, capacity entries
  ScanRow* rowsM = nullptr;           // owned, height entries
  std::int32_t* equivalenceM = nullptr;  // owned, capacity entries
};

extern template class ConnectCompScanRuns<short, uchar, 4>;
extern template class ConnectCompScanRuns<short, uchar, 8>;
extern template class ConnectCompScanRuns<ushort, uchar, 4>;
extern template class ConnectCompScanRuns<ushort, ushort, 8>;

// Score of a candidate foreground mask: P = (A G B)^0.33 per pixel; 0 when
// the mask has no component (or the images' pixel counts differ); a small
// value from the orientation's spread when it is nearly uniform over more
// than 65 % of the image; else sqrt(masked mean of P x mean
// sqrt(fillRatio x aspectRatio) of the three largest components). The mask
// is overwritten: labelled pixels 255, the rest 0.
float maskComponentScore(const ImageT<float>& aA, const ImageT<float>& orientationA, const ImageT<float>& gA,
                         const ImageT<float>& bA, ImageT<uchar>& maskA, ImageT<float>& scoreA);

}  // namespace Nuvx
