// The 7 x 7 median filter of the slap engine's extraction chain and the
// toolbox that runs it on the chain's plain byte buffers. One thread per
// object.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Destination takes the source's size (kept when equal); every pixel at
// least 3 inside the source's ROI gets the median (rank 24) of its 7 x 7
// window, every other pixel 205 (all of them when the ROI is 7 or fewer
// pixels wide or high). The source's ROI is left as it was, the
// destination's ROI is the whole image.
void medianFilter7x7(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA);

// An outside byte buffer seen as an ImageT<uchar>. An owned buffer (new[])
// is freed with the image; a borrowed one is let go first.
class nuvxBioImage {
public:
  nuvxBioImage() = default;
  nuvxBioImage(const nuvxBioImage&) = delete;
  nuvxBioImage& operator=(const nuvxBioImage&) = delete;
  virtual ~nuvxBioImage() { release(); }

  // 0, or 1 when the image object could not be created (the wrapper stays empty).
  int wrap(uchar* bufferA, int widthA, int heightA, int ownsBufferA);
  void release();

  ImageT<uchar>* image = nullptr;
  std::int32_t imageKind = 0;
  std::int32_t resolution = 500;
  std::int32_t ownsBuffer = 0;
};

class nuvxToolboxIP {
public:
  nuvxToolboxIP() = default;
  nuvxToolboxIP(const nuvxToolboxIP&) = delete;
  nuvxToolboxIP& operator=(const nuvxToolboxIP&) = delete;
  virtual ~nuvxToolboxIP() { shutDown(); }

  // Median-filters the source (borrowed) into *destination. The destination
  // buffer (new[]) is handed to the filter: a buffer of another size than
  // the source's is replaced by a new[] one, which comes back through the
  // three in/out arguments. The caller owns and frees both buffers after.
  void smooth(uchar* sourceA, int widthA, int heightA, uchar** destinationA, int* destinationWidthA,
              int* destinationHeightA);
  // Releases the wrappers; smooth does nothing afterwards.
  void shutDown();

  const char* name = "GaussianSmoothing";
  nuvxBioImage input;
  nuvxBioImage output;
  nuvxToolboxIP* liveLink = this;
};

}  // namespace Nuvx
