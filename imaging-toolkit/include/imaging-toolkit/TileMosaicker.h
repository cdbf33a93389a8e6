// Cuts a large byte image into overlapping 2048 x 2048 tiles (origins 1984
// apart, so neighbours overlap by 64 pixels) and puts the middle of each
// processed tile back into one output image of the source's size; the
// outer 32-pixel frame of the output keeps the fill 127.
// Use: setSource, configure, prepareOutput, then for every tile row i and
// column j: extractTile(j, i), process tile()'s valid part into
// tileResult() (rows of the tile's width, one after another), insertTile(j, i).
// The mosaicker borrows the source and the output buffer; it owns the tile
// and the tile result. One thread per mosaicker.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template <class S, class D>
class TImageMosaicker;

template <>
class TImageMosaicker<uchar, uchar> {
public:
  static constexpr int tileSideC = 2048;
  static constexpr int stepC = 1984;
  static constexpr int marginC = 32;
  static constexpr int fillC = 127;

  TImageMosaicker() = default;
  TImageMosaicker(const TImageMosaicker&) = delete;
  TImageMosaicker& operator=(const TImageMosaicker&) = delete;
  virtual ~TImageMosaicker() = default;

  // Works on the image's buffer, which stays the image's.
  void setSource(const ImageT<uchar>& imageA);
  // A 2048 x 2048 tile and tile result; ceil((side - 64) / 1984) tiles per
  // axis (none for a side of 64 or less).
  void configure();
  // The output (a new[] buffer it owns, or one it borrows) is made the
  // source's size (its buffer kept when large enough, else replaced by one
  // the output owns) and filled with 127; the mosaic then works on it.
  void prepareOutput(ImagePlainT<uchar>& outputA);
  // Source columns 1984 j .. 1984 j + 2047 and rows likewise (cut at the
  // image's edge) into the tile's buffer, rows one after another; the
  // tile's ROI marks them. Nothing for a tile outside the grid.
  void extractTile(int jA, int iA);
  // The tile result without its 32-pixel overlap (kept at the image's
  // border) into the output: columns 1984 j + 32 .. 1984 (j + 1) + 31,
  // in the last column up to width - 33; rows likewise.
  void insertTile(int jA, int iA);

  int tileColumns() const { return tilesXM; }
  int tileRows() const { return tilesYM; }
  ImageT<uchar>& tile() { return tileM; }
  ImagePlainT<uchar>& tileResult() { return tileResultM; }
  // Width and height of tile (j, i) (0 outside the grid).
  int tileWidth(int jA) const { return spanOf(jA, tilesXM, sourceM.width()); }
  int tileHeight(int iA) const { return spanOf(iA, tilesYM, sourceM.height()); }

private:
  static int tilesFor(int sideA) { return sideA > 2 * marginC ? (sideA - 2 * marginC + stepC - 1) / stepC : 0; }
  static int spanOf(int indexA, int countA, int sideA) {
    if (indexA < 0 || indexA >= countA) return 0;
    return indexA == countA - 1 ? sideA - stepC * indexA : tileSideC;
  }

  int tilesXM = 0;
  int tilesYM = 0;
  ImagePadT<uchar> sourceM;
  ImagePadT<uchar> mosaicM;
  ImageT<uchar> tileM;
  ImagePlainT<uchar> tileResultM;
};

}  // namespace Nuvx
