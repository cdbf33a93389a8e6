/*
 * Cuts a source image into tiles and assembles the tile results into a mosaic of the source's
 * size, using only the middle of each result. setSource() comes first, because configure() and
 * prepareOutput() take their sizes from the source; after that, each tile is extracted, its result
 * placed in tileResultM, and inserted.
 */
#include "imaging-toolkit/TileMosaicker.h"

#include <algorithm>

namespace Nuvx {

void TImageMosaicker<uchar, uchar>::setSource(const ImageT<uchar>& imageA) { sourceM.borrowBuffer(imageA, 0.0f); }

void TImageMosaicker<uchar, uchar>::configure() {
  tileM.resize(tileSideC, tileSideC);
  tileResultM.allocate2048();
  tilesXM = tilesFor(sourceM.width());
  tilesYM = tilesFor(sourceM.height());
}

// Reuses the caller's buffer for the mosaic where it can. Ownership has to be read before
// release() takes the buffer away.
void TImageMosaicker<uchar, uchar>::prepareOutput(ImagePlainT<uchar>& outputA) {
  uchar* buffer = nullptr;
  int width = 0, height = 0, planes = 0;
  const bool owned = outputA.ownsBuffer() != 0;
  outputA.release(buffer, width, height, planes);
  // Planes count as extra width: 100 x 50 with 3 planes offers 300 x 50 bytes.
  const int capacityWidth = width * std::max(planes, 1);
  if (owned)
    mosaicM.adopt(buffer, capacityWidth, height, 0.0f);
  else
    mosaicM.borrow(buffer, capacityWidth, height, 0.0f);
  mosaicM.reshape(sourceM.width(), sourceM.height());
  // Pixels no tile writes, such as the outer margin, keep this value.
  mosaicM.fill(uchar(fillC));
  // Hand the (possibly new) buffer back; the mosaic keeps only a view of it.
  uchar* kept = mosaicM.data();
  const int keptWidth = mosaicM.width(), keptHeight = mosaicM.height();
  if (mosaicM.ownsBuffer() != 0)
    outputA.attach(kept, keptWidth, keptHeight);
  else
    outputA.borrow(kept, keptWidth, keptHeight, 1);
  // outputA now has the buffer, so the mosaic must let go of it before borrowing it, or two
  // objects would own it.
  mosaicM.forgetBuffer();
  mosaicM.borrow(kept, keptWidth, keptHeight, 0.0f);
}

void TImageMosaicker<uchar, uchar>::extractTile(int jA, int iA) {
  const int width = tileWidth(jA), height = tileHeight(iA);
  if (width == 0 || height == 0 || tileM.count() < tileSideC * tileSideC) return;
  uchar* to = tileM.data();
  // Rows are packed at the tile's actual width, so row y starts at y * width; insertTile() expects
  // the same layout.
  for (int y = 0; y < height; ++y, to += width) {
    const uchar* from = sourceM.pixelAddress(stepC * jA, stepC * iA + y);
    std::copy(from, from + width, to);
  }
  tileM.setRoi(0, 0, width - 1, height - 1);
}

void TImageMosaicker<uchar, uchar>::insertTile(int jA, int iA) {
  const int width = tileWidth(jA), height = tileHeight(iA);
  if (width == 0 || height == 0 || tileResultM.data() == nullptr || mosaicM.width() != sourceM.width() ||
      mosaicM.height() != sourceM.height())
    return;
  // Each result row of `width` bytes gives its middle width - 64 bytes.
  const int columns = width - 2 * marginC, rows = height - 2 * marginC;
  // Skips marginC rows and marginC columns: a margin of 32 and width 100 start at 3232.
  const uchar* from = tileResultM.data() + std::int64_t(marginC) * width + marginC;
  for (int y = 0; y < rows; ++y, from += width)
    std::copy(from, from + columns, mosaicM.pixelAddress(stepC * jA + marginC, stepC * iA + marginC + y));
}

}  // namespace Nuvx
