// One patch of an LFA template: the patch cut from the normalised face,
// transformed, quantised and packed (gallery) or kept with its search margins
// (probe), then optional texture maps. compare() writes the probe feature's
// score cache: one probe feature must not be compared from two threads at
// once; gallery features are only read.
#pragma once

#include "recognition/DVImage.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace RD {

class CPatchDescription;

// Weight of the second filter response in the two-block search (0.5).
float& secondBlockWeight();

class CFeature {
 public:
  // Extraction; scale 1 or 2. Throws the cutter's text when the patch leaves
  // the image and "Works only with widths (8,12,16,24)\n" for other 2-bit widths.
  CFeature(const BImage<float>& image, const CPatchDescription* patchA, bool probeA, int scale, int reserved);
  // Reads one feature stream of at most bytesLeft bytes and lowers bytesLeft
  // by what it took. A block count or size the patch and the bytes left do
  // not allow, or a short stream, throws.
  CFeature(std::istream& in, int64_t& bytesLeft, const CPatchDescription* patchA, bool probeA);
  CFeature(const CFeature&) = default;
  CFeature& operator=(const CFeature&) = default;
  void swap(CFeature& other) noexcept;

  void write(std::ostream& out) const;
  void resetScore() { score = -1.0f; }
  // Called on the probe feature with the gallery feature of the same patch.
  float compare(const CFeature& gallery);

  BPoint getLeftTop() const;
  BPoint getRightBottom() const;
  BPoint getLastPos() const;
  void getCorrelationField() const;

  const std::vector<BPoint>* positions;
  BPoint origin;
  const CPatchDescription* patch;
  float score = -1.0f;
  bool probe;
  std::vector<CBlockImage> blocks;

 private:
  float comparatorSearch(const CFeature& gallery, const BPoint& offset);
  float singleBlockSearch(const CFeature& gallery) const;
  float twoBlockSearch(const CFeature& gallery) const;
};

// texture(img, x0, y0) over the patch-sized window at (x0, y0): the mean
// eight-neighbour absolute difference of the window's interior pixels, over
// the whole window area, halved, low 8 bits.
uint8_t windowTexture(const BImage<float>& img, int x0, int y0, int w, int h);

}  // namespace RD
