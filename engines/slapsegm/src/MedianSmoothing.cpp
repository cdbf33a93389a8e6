/*
 * Smooths an 8-bit image with a 7 by 7 median and wraps raw caller buffers so that they can go
 * through it. smooth borrows the source buffer, lets the output wrapper hold the destination
 * during the filter, then gives buffer and size back to the caller; once shutDown has cleared
 * liveLink it does nothing.
 */
#include "slapsegm/MedianSmoothing.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "imaging-toolkit/OrderingMachine.h"
#include "WorkingRect.h"

namespace Nuvx {

void medianFilter7x7(ImageT<uchar>& sourceA, ImageT<uchar>& destinationA) {
  destinationA.matchSize(sourceA);
  if (destinationA.data() == nullptr) return;
  const auto whole = slap_detail::workingRect(sourceA);
  // A region of 7 pixels or fewer across is all frame.
  const bool tooSmall = whole.x1 - whole.x0 + 1 <= 7 || whole.y1 - whole.y0 + 1 <= 7;
  // Three pixels on each side lack a full window: a 10 by 10 region at the origin is filtered over
  // 3..6 in both directions. The -1 corners make the filter loops run zero times.
  const slap_detail::Rect r = tooSmall ? slap_detail::Rect{0, 0, -1, -1}
                                       : slap_detail::Rect{whole.x0 + 3, whole.y0 + 3, whole.x1 - 3, whole.y1 - 3};
  OrderingMachine<uchar> window;
  window.assign(49, 0);
  for (int y = r.y0; y <= r.y1; ++y) {
    uchar* out = destinationA.pixelAddress(0, y);
    for (int x = r.x0; x <= r.x1; ++x) {
      uchar* v = window.data();
      for (int dy = -3; dy <= 3; ++dy) {
        const uchar* row = sourceA.pixelAddress(x - 3, y + dy);
        v = std::copy(row, row + 7, v);
      }
      out[x] = window.median();
    }
  }
  // Everything outside the filtered rectangle (the frame included) is 205.
  for (int y = 0; y < destinationA.height(); ++y) {
    uchar* out = destinationA.pixelAddress(0, y);
    for (int x = 0; x < destinationA.width(); ++x)
      if (r.empty() || y < r.y0 || y > r.y1 || x < r.x0 || x > r.x1) out[x] = 205;
  }
  destinationA.resetRoi();
}

int nuvxBioImage::wrap(uchar* bufferA, int widthA, int heightA, int ownsBufferA) {
  // Whatever was wrapped before is let go first, so one wrapper serves repeated calls.
  release();
  imageKind = 0;
  image = new (std::nothrow) ImageT<uchar>();
  if (image == nullptr) return 1;
  image->attach(bufferA, widthA, heightA);
  resolution = 500;
  ownsBuffer = ownsBufferA;
  return 0;
}

void nuvxBioImage::release() {
  if (image != nullptr && imageKind >= 0 && imageKind <= 2) {
    // Detaching first lets the image be deleted while a borrowed buffer stays with its owner.
    if (ownsBuffer == 0) image->forgetBuffer();
    delete image;
  }
  image = nullptr;
  imageKind = 0;
  resolution = 500;
  ownsBuffer = 0;
}

void nuvxToolboxIP::smooth(uchar* sourceA, int widthA, int heightA, uchar** destinationA, int* destinationWidthA,
                           int* destinationHeightA) {
  if (liveLink == nullptr) return;
  std::ignore = input.wrap(sourceA, widthA, heightA, 0);  // a failed wrap leaves the wrapper empty
  std::ignore = output.wrap(*destinationA, *destinationWidthA, *destinationHeightA, 1);
  if (input.image == nullptr || output.image == nullptr) {
    output.ownsBuffer = 0;  // the caller's buffer stays the caller's
    return;
  }
  medianFilter7x7(*input.image, *output.image);
  if (output.imageKind == 0) {
    *destinationA = output.image->data();
    *destinationWidthA = output.image->width();
    *destinationHeightA = output.image->height();
    // The caller now holds this buffer, so ownership is dropped; otherwise the next wrap or
    // release would delete it along with the image.
    output.ownsBuffer = 0;
  }
}

void nuvxToolboxIP::shutDown() {
  liveLink = nullptr;
  output.release();
  input.release();
}

}  // namespace Nuvx
